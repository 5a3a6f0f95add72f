/*
 * Turns the dial command's arguments into a dialling request and hands it over a local socket to
 * whichever component listens for such requests. RunDial parses the options, normalises the number
 * with DialNumber, encodes number and name with EncodeDialRequest and sends the result to
 * DialSocketPath(). The send result picks the exit status.
 */
#include "DialCommand.h"

#include "CommandOptions.h"
#include "DialRequest.h"

#include <QTextStream>

namespace {

// Exit status when nobody takes the request, whether no listener exists or the listener declines
// it.
constexpr int kNotTaken = 1;
constexpr int kBadArgument = 2;
constexpr char kTelScheme[] = "tel:";

int Fail(int status, const QString& text)
{
    QTextStream(stderr) << "vessik-cli dial: " << text << '\n';
    return status;
}

constexpr TOption kOptions[] = {
    {"--name", "NAME", "the called party's name", TOptionValue::Text, "needs a name"},
};

constexpr TCommandSyntax kSyntax = {
    "dial",
    "Usage: vessik-cli dial NUMBER [--name NAME]\n"
    "  Hands a dialling request to the Vessik component that receives them for\n"
    "  this user (for example a running vessik-cli monitor). NUMBER may be a\n"
    "  tel: URI such as tel:+49-30-1234;phone-context=example.com.\n",
    12,
    kOptions,
    "",
    -1,
};

bool IsVisualSeparator(QChar c)
{
    return c == u'-' || c == u'.' || c == u'(' || c == u')' || c == u' ' || c == u'\t';
}

} // namespace

// A tel: URI, matched in any case, is cut after the scheme and at the first ';', then
// percent-decoded and stripped of visual separators. For example,
// "tel:+49-30-1234;phone-context=example.com" gives "+49301234". Any other argument is returned as
// given, separators included, and a bare "tel:" gives an empty number.
QString DialNumber(const QString& argument)
{
    if (!argument.startsWith(QLatin1String(kTelScheme), Qt::CaseInsensitive))
        return argument;
    // sizeof counts the terminating NUL, so the offset is 4, the length of "tel:".
    const QString number = argument.mid(int(sizeof kTelScheme) - 1).section(u';', 0, 0);
    QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(number.toUtf8()));
    decoded.removeIf(IsVisualSeparator);
    return decoded;
}

QString DialUsage()
{
    return Usage(kSyntax);
}

int RunDial(const QStringList& args)
{
    int status = 0;
    const std::optional<TParsedOptions> parsed = ParseOptions(kSyntax, args, status);
    if (!parsed)
        return status;
    if (parsed->positionals.size() > 1)
        return BadArgument(kSyntax, QStringLiteral("one number at a time"));
    const QString number = DialNumber(parsed->positionals.value(0));
    const QString name = parsed->Value("--name");
    if (number.isEmpty())
        return BadArgument(kSyntax, QStringLiteral("no number to dial"));
    const QByteArray request = EncodeDialRequest({number, name});
    if (request.isEmpty())
        return Fail(kBadArgument, QStringLiteral("the number and name are too long"));
    switch (SendDialRequest(DialSocketPath(), request)) {
    case TDialResult::Taken:
        return 0;
    case TDialResult::NoneListening:
        return Fail(kNotTaken, QStringLiteral("no Vessik component is listening for dialling requests"));
    case TDialResult::NotTaken:
        break;
    }
    return Fail(kNotTaken, QStringLiteral("the listening component did not take the request"));
}
