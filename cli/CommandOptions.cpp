/*
 * Parses a subcommand's arguments against its option table and prints that same table as the usage
 * text. ParseOptions walks the arguments once, left to right, and records each recognised option
 * with its value, in order, in TParsedOptions. The accessors then search that list, so a repeated
 * option keeps every value. Usage and BadArgument both render from the table, and BadArgument
 * returns the status that the parser passes back through its out parameter.
 */
#include "CommandOptions.h"

#include <QTextStream>

#include <cstring>

namespace {

constexpr int kBadArgument = 2;

// "--name", or a one-letter "-Y" as the common analysers spell it.
bool IsOption(const TOption& option)
{
    // Rows not starting with '-' describe only positionals, so Find never matches them and an
    // argument "HEX" stays positional.
    return option.name[0] == '-';
}

// Matches exact names only: "--log=x" is not split and ends up an unknown argument.
const TOption* Find(const TCommandSyntax& syntax, const QString& name)
{
    for (const TOption& option : syntax.options)
        if (IsOption(option) && name == QLatin1String(option.name))
            return &option;
    return nullptr;
}

// With low 1 and high 256, as for --jobs, "8" fits while "0", "300" and "x" do not; Text accepts
// anything, empty too.
bool ValueFits(const TOption& option, const QString& value)
{
    switch (option.value) {
    case TOptionValue::Path:
        return !value.isEmpty();
    case TOptionValue::Number: {
        bool ok = false;
        const qulonglong number = value.toULongLong(&ok);
        return ok && number >= option.low && number <= option.high;
    }
    case TOptionValue::None:
    case TOptionValue::Text:
        break;
    }
    return true;
}

} // namespace

bool TParsedOptions::Has(const char* name) const
{
    for (const auto& [option, value] : m_given)
        if (std::strcmp(option, name) == 0)
            return true;
    return false;
}

// Searches from the end, so "--log a --log b" gives "b". A switch is stored with an empty value,
// so use Has to test it.
QString TParsedOptions::Value(const char* name) const
{
    for (auto given = m_given.rbegin(); given != m_given.rend(); ++given)
        if (std::strcmp(given->first, name) == 0)
            return given->second;
    return QString();
}

QStringList TParsedOptions::Values(const char* name) const
{
    QStringList values;
    for (const auto& [option, value] : m_given)
        if (std::strcmp(option, name) == 0)
            values << value;
    return values;
}

uint64_t TParsedOptions::Number(const char* name, uint64_t absent) const
{
    // toULongLong yields 0 for a value that is not a number, so this is meaningful only for Number
    // options, whose range ParseOptions has already checked.
    return Has(name) ? Value(name).toULongLong() : absent;
}

std::optional<TParsedOptions> ParseOptions(const TCommandSyntax& syntax, const QStringList& args, int& status)
{
    TParsedOptions parsed;
    bool optionsDone = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // A one-letter option is one only where the table has it: elsewhere
        // "-x" stays a positional argument ("-" is standard input).
        const bool isOption = !optionsDone && (arg.startsWith(QLatin1String("--")) || Find(syntax, arg) != nullptr);
        if (!isOption) {
            // "-h" gets here only when no row names it, and after "--" it is an ordinary
            // positional.
            if (!optionsDone && arg == QLatin1String("-h")) {
                QTextStream(stdout) << Usage(syntax);
                status = 0;
                return std::nullopt;
            }
            // With positionals 0, the first positional is already rejected; -1 takes any count.
            if (syntax.positionals >= 0 && parsed.positionals.size() >= syntax.positionals) {
                status = BadArgument(syntax, QStringLiteral("unknown argument \"%1\"").arg(arg));
                return std::nullopt;
            }
            parsed.positionals << arg;
            continue;
        }
        // "--" starts with "--", so it arrives here as an option; after it even "--help" is
        // positional.
        if (arg == QLatin1String("--")) {
            optionsDone = true;
            continue;
        }
        if (arg == QLatin1String("--help")) {
            QTextStream(stdout) << Usage(syntax);
            status = 0;
            return std::nullopt;
        }
        const TOption* option = Find(syntax, arg);
        if (option == nullptr) {
            status = BadArgument(syntax, QStringLiteral("unknown argument \"%1\"").arg(arg));
            return std::nullopt;
        }
        QString value;
        if (option->value != TOptionValue::None) {
            // The next argument is the value, whatever it looks like.
            if (i + 1 >= args.size() || !ValueFits(*option, args[i + 1])) {
                // Example message: "--jobs needs a number of threads from 1 to 256".
                const char* needs = option->needs != nullptr ? option->needs : "needs a value";
                status = BadArgument(syntax, arg + u' ' + QLatin1String(needs));
                return std::nullopt;
            }
            // Consumes the value, so a value such as "-" or "--x" is never read as an argument.
            value = args[++i];
        }
        // Keeps the table's name pointer, not a copy, so the table must outlive the parsed
        // options.
        parsed.m_given.emplace_back(option->name, value);
    }
    return parsed;
}

QString Usage(const TCommandSyntax& syntax)
{
    QString usage = QString::fromUtf8(syntax.synopsis);
    // Continuation lines start where the first help line starts: two blanks, the label column,
    // then two more. A label longer than the column is not cut, so it pushes its first help line
    // further right.
    const QString indent(2 + syntax.column + 2, u' ');
    for (const TOption& option : syntax.options) {
        QString label = QLatin1String(option.name);
        if (option.argument != nullptr)
            label += u' ' + QLatin1String(option.argument);
        const QStringList lines = QString::fromUtf8(option.help).split(u'\n');
        usage += QStringLiteral("  ") + label.leftJustified(syntax.column) + QStringLiteral("  ") + lines.first() + u'\n';
        for (qsizetype i = 1; i < lines.size(); ++i)
            usage += indent + lines[i] + u'\n';
    }
    return usage + QString::fromUtf8(syntax.epilogue);
}

int BadArgument(const TCommandSyntax& syntax, const QString& text)
{
    QTextStream err(stderr);
    // The message and the usage both go to standard error.
    err << "vessik-cli " << syntax.command << ": " << text << '\n' << Usage(syntax);
    return kBadArgument;
}
