/*
 * Runs the calls command: it checks the arguments, decides whether calls come from a PostgreSQL
 * store or from a recording folder's index, builds a TCallQuery from the filters, and prints the
 * matching calls as text, JSON Lines or CSV. Store calls carry a site name and folder calls an
 * empty one, so Print and its helpers treat both alike through TStoredCall. With --extract it
 * instead looks up one call in the folder's index and writes its frames to a capture. Bad
 * combinations and unparsable times are refused before the store or the folder is opened.
 */
#include "CallsCommand.h"

#include "CallExtract.h"
#include "CommandOptions.h"
#include "PgSession.h"
#include "RecordIndex.h"
#include "StoreCommand.h"
#include "StoreQuery.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QTextStream>

#include <cstdio>

namespace {

// Exit status when the store, index or capture cannot be read or written, or the call is missing.
constexpr int kFailed = 1;

// --extract parses only ID as its value; OUT arrives as a second positional after DIR, which is
// why RunCalls wants exactly two positionals when extracting.
constexpr TOption kOptions[] = {
    {"DIR", nullptr, "a recording folder of vessik-cli record"},
    {"--from", "T", "calls that started at or after T, local time as 2026-12-09T03:12", TOptionValue::Path,
     "needs a time"},
    {"--to", "T", "calls that started before T", TOptionValue::Path, "needs a time"},
    {"--number", "N", "calls whose calling, called or connected number contains N", TOptionValue::Path,
     "needs a number"},
    {"--cause", "N", "calls cleared with cause N", TOptionValue::Number, "needs a cause from 0 to 127", 0, 127},
    {"--failed", nullptr, "calls that failed: cleared with a cause other than 16, 26 or 31,\nor unanswered without one"},
    {"--line", "L", "calls of line L (as local/1)", TOptionValue::Path, "needs a line"},
    {"--json", nullptr, "one JSON object per call, as in calls.jsonl"},
    {"--csv", nullptr, "comma-separated values with a header line"},
    {"--store", "URL", "the calls of a PostgreSQL store instead (default: $VESSIK_STORE\nwhen no DIR is given), with their sites", TOptionValue::Path,
     "needs a store URL"},
    {"--site", "NAME", "calls of the store's site NAME", TOptionValue::Path, "needs a site name"},
    {"--extract", "ID OUT", "write call ID's frames and the layer-2 frames around it to\nOUT, a pcapng capture",
     TOptionValue::Number, "needs a call id", 1, INT64_MAX},
    {"--help", nullptr, "show this text"},
};

constexpr TCommandSyntax kSyntax = {
    "calls",
    "Usage: vessik-cli calls DIR [--from T] [--to T] [--number N] [--cause N] [--failed]\n"
    "                        [--line L] [--json | --csv]\n"
    "       vessik-cli calls DIR --extract ID OUT.pcapng\n"
    "       vessik-cli calls --store URL [--site NAME] [the filters above] [--json | --csv]\n"
    "Lists the calls of a recording, oldest first.\n"
    "\n",
    18,
    kOptions,
    "\n"
    "Exit status: 0; 1 when the index or a capture cannot be read or the call\n"
    "is not there; 2 for a bad argument.\n",
    2,
};

// Column order of the CSV output; each name is also the key looked up in the call's JSON object,
// and a key the object lacks gives an empty field.
constexpr const char* kCsvColumns[] = {"id",        "line",   "call_ref", "direction", "start",
                                       "answer",    "end",    "duration", "calling",   "called",
                                       "connected", "bearer", "cause",    "cause_location", "cleared_by",
                                       "failed",    "verdict", "findings"};

// Microseconds since 1970 of a local time; nothing for other text.
std::optional<uint64_t> ParseLocalTime(const QString& text)
{
    // Tried in order and the first that parses wins, so a bare date gives that day's local
    // midnight.
    static const char* const kFormats[] = {"yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm",
                                           "yyyy-MM-dd HH:mm:ss",     "yyyy-MM-dd HH:mm",    "yyyy-MM-dd"};
    for (const char* format : kFormats) {
        const QDateTime time = QDateTime::fromString(text, QLatin1String(format));
        if (time.isValid())
            return uint64_t(std::max<qint64>(0, time.toMSecsSinceEpoch())) * 1000;
    }
    return std::nullopt;
}

QString CsvField(const QJsonValue& value)
{
    QString text;
    if (value.isBool())
        text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    else if (value.isDouble())
        text = QString::number(value.toDouble(), 'g', 15);
    else if (value.isString())
        text = value.toString();
    // Only a comma, quote or newline forces quoting; inner quotes are doubled, so say "hi" becomes
    // "say ""hi""".
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n'))
        text = u'"' + QString(text).replace(u'"', QLatin1String("\"\"")) + u'"';
    return text;
}

QString ShortTime(uint64_t timeUs)
{
    // A time of 0 stands for no time and prints as "-".
    return timeUs == 0 ? QStringLiteral("-")
                       : QDateTime::fromMSecsSinceEpoch(qint64(timeUs / 1000)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString TextLine(const TRecordedCall& call, const QString& site)
{
    const QString number = [](const QString& n) { return n.isEmpty() ? QStringLiteral("-") : n; }(call.Calling)
        + QStringLiteral(" -> ") + (call.Called.isEmpty() ? QStringLiteral("-") : call.Called);
    // A call with no end time has no duration yet, so it prints "-".
    const QString duration = call.EndUs == 0 ? QStringLiteral("-")
                                             : QString::number(double(call.DurationUs()) / 1e6, 'f', 1) + u's';
    QString cause = call.Cause ? QStringLiteral("cause %1").arg(*call.Cause) : QStringLiteral("no cause");
    if (!call.ClearedBy.isEmpty())
        cause += QStringLiteral(" by ") + call.ClearedBy;
    // %1 is the id right-aligned in six places; the multi-argument arg fills %2 to %9 in order. A
    // store call shows its site before the line.
    return QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8  %9")
        .arg(call.Id, 6)
        .arg(ShortTime(call.StartUs), site.isEmpty() ? call.Line : site + QStringLiteral("  ") + call.Line,
             call.Direction.leftJustified(3), number,
             call.AnswerUs ? QStringLiteral("answered") : QStringLiteral("unanswered"), duration, cause,
             call.Failed() ? QStringLiteral("FAILED") : QStringLiteral("ok"));
}


// A call from the store names its site too.
QJsonObject Json(const QString& site, const TRecordedCall& call)
{
    QJsonObject object = CallToJson(call);
    // Only store calls get the "site" key, so folder output keeps the calls.jsonl shape.
    if (!site.isEmpty())
        object.insert(QStringLiteral("site"), site);
    return object;
}

QStringList CsvColumns(bool withSite)
{
    QStringList columns;
    for (const char* column : kCsvColumns) {
        columns << QLatin1String(column);
        // After "id" is added the list has one entry, so "site" becomes the second column.
        if (withSite && columns.size() == 1)
            columns << QStringLiteral("site");
    }
    return columns;
}

// Builds all output in memory and writes it with one fwrite; returns 1 when stdout cannot be
// flushed. For CSV, the header also picks each row's fields out of the call's JSON object.
int Print(const TParsedOptions& options, const std::vector<TStoredCall>& calls, bool fromStore)
{
    QByteArray out;
    QStringList header;
    if (options.Has("--csv")) {
        header = CsvColumns(fromStore);
        out += header.join(u',').toUtf8() + '\n';
    }
    for (const auto& [site, call] : calls) {
        if (options.Has("--json")) {
            out += QJsonDocument(Json(site, call)).toJson(QJsonDocument::Compact) + '\n';
        } else if (options.Has("--csv")) {
            const QJsonObject object = Json(site, call);
            QStringList fields;
            for (const QString& column : header)
                fields << CsvField(object.value(column));
            out += fields.join(u',').toUtf8() + '\n';
        } else {
            out += TextLine(call, site).toUtf8() + '\n';
        }
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : kFailed;
}

} // namespace

QString CallsUsage()
{
    return Usage(kSyntax);
}

int RunCalls(const QStringList& args)
{
    int status = 0;
    const std::optional<TParsedOptions> parsed = ParseOptions(kSyntax, args, status);
    if (!parsed)
        return status;
    const bool extracting = parsed->Has("--extract");
    // The store is used when --store is given, or when no DIR is given and VESSIK_STORE is set; a
    // DIR always wins over the variable.
    const bool fromStore =
        parsed->Has("--store") || (parsed->positionals.isEmpty() && !qEnvironmentVariableIsEmpty("VESSIK_STORE"));
    if (fromStore && extracting)
        return BadArgument(kSyntax, QStringLiteral("--extract reads the captures of a recording folder DIR"));
    if (fromStore && !parsed->positionals.isEmpty())
        return BadArgument(kSyntax, QStringLiteral("unknown argument \"%1\"").arg(parsed->positionals.first()));
    if (!fromStore && parsed->Has("--site"))
        return BadArgument(kSyntax, QStringLiteral("--site needs --store"));
    if (!fromStore && parsed->positionals.isEmpty())
        return BadArgument(kSyntax, QStringLiteral("needs the recording folder DIR"));
    // In folder mode, listing takes exactly DIR and extracting takes exactly DIR and OUT. Any
    // other count is refused, naming the last positional as unknown.
    if (!fromStore && extracting != (parsed->positionals.size() == 2))
        return BadArgument(kSyntax, extracting ? QStringLiteral("--extract needs ID and OUT")
                                               : QStringLiteral("unknown argument \"%1\"").arg(parsed->positionals.last()));
    if (parsed->Has("--json") && parsed->Has("--csv"))
        return BadArgument(kSyntax, QStringLiteral("--json and --csv exclude each other"));
    TCallQuery query;
    for (const char* name : {"--from", "--to"}) {
        if (!parsed->Has(name))
            continue;
        const auto time = ParseLocalTime(parsed->Value(name));
        if (!time)
            return BadArgument(kSyntax, QStringLiteral("%1 needs a local time as 2026-12-09T03:12, not \"%2\"")
                                            .arg(QLatin1String(name), parsed->Value(name)));
        (QLatin1String(name) == QLatin1String("--from") ? query.FromUs : query.ToUs) = *time;
    }
    query.Number = parsed->Value("--number");
    if (parsed->Has("--cause"))
        query.Cause = uint32_t(parsed->Number("--cause", 0));
    query.FailedOnly = parsed->Has("--failed");
    query.Line = parsed->Value("--line");

    QTextStream err(stderr);
    if (fromStore) {
        QString error;
        const QString url = StoreUrl(parsed->Value("--store"), parsed->Has("--store"), error);
        // An empty URL means StoreUrl refused; its message is in error.
        if (url.isEmpty())
            return BadArgument(kSyntax, error);
        TPgSession session;
        std::vector<TStoredCall> calls;
        if (!session.Connect(url)) {
            err << "vessik-cli calls: cannot reach the store: " << session.ErrorString() << '\n';
            return kFailed;
        }
        if (!store::Calls(session, query, parsed->Value("--site"), calls, error)) {
            err << "vessik-cli calls: cannot read the store: " << error << '\n';
            return kFailed;
        }
        return Print(*parsed, calls, true);
    }
    const QString folder = parsed->positionals.first();
    TRecordIndex index;
    // Checking for the index file first reports a folder with no recording apart from one whose
    // index cannot be read.
    if (!QFileInfo::exists(QDir(folder).filePath(QLatin1String(TRecordIndex::kFileName)))) {
        err << "vessik-cli calls: no recording in \"" << folder << "\"\n";
        return kFailed;
    }
    if (!index.Open(folder, true)) {
        err << "vessik-cli calls: cannot read the index of \"" << folder << "\": " << index.ErrorString() << '\n';
        return kFailed;
    }
    if (extracting) {
        // The option table limits the id to 1 and above.
        const int64_t id = int64_t(parsed->Number("--extract", 0));
        const auto call = index.Call(id);
        if (!call) {
            err << "vessik-cli calls: no call " << id << " in \"" << folder << "\"\n";
            return kFailed;
        }
        const TExtractResult result = ExtractCall(folder, *call, parsed->positionals[1]);
        if (!result.Ok) {
            err << "vessik-cli calls: " << result.Error << '\n';
            return kFailed;
        }
        // The success message goes to stderr, as the errors do, so stdout carries no text in this
        // mode.
        err << "vessik-cli calls: " << result.Packets << " frames of call " << id << " written to \""
            << parsed->positionals[1] << "\"\n";
        return 0;
    }
    std::vector<TStoredCall> calls;
    // Each folder call gets an empty site, and the call is moved rather than copied.
    for (TRecordedCall& call : index.Calls(query))
        calls.push_back({QString(), std::move(call)});
    // Calls gives no failure flag, so a read error shows only in ErrorString afterwards; then
    // nothing is printed.
    if (!index.ErrorString().isEmpty()) {
        err << "vessik-cli calls: cannot read the index of \"" << folder << "\": " << index.ErrorString() << '\n';
        return kFailed;
    }
    return Print(*parsed, calls, false);
}
