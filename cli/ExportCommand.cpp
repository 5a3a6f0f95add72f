/*
 * Converts a text log into a pcap or pcapng capture file, optionally keeping only the rows a
 * display filter matches. RunExport checks the arguments and builds a TRowFilter from -Y; unless
 * that filter passes every row, it is wrapped as a TRowKeep predicate. ExportLogFile does the
 * reading and writing and returns counts, which are reported on standard error. A read failure, a
 * write failure and a NUL with octets after it each give exit status 1, checked in that order.
 */
#include "ExportCommand.h"

#include "CaptureLog.h"
#include "CommandOptions.h"
#include "LogFile.h"
#include "RowFilter.h"

#include <QTextStream>

namespace {

constexpr int kFailed = 1;

constexpr TOption kOptions[] = {
    {"--pcap", "OUT", "the capture file to write (\"-\" is standard output)", TOptionValue::Path,
     "needs a file name"},
    {"--pcapng", nullptr, "write pcapng, with the row's Message text as each packet's comment"},
    {"-Y", "EXPR", "only the rows that the display filter EXPR matches", TOptionValue::Text},
    {"LOG", nullptr, "the log file (\"-\" is standard input, dated today)"},
    {"--help", nullptr, "show this text"},
};

constexpr TCommandSyntax kSyntax = {
    "export",
    "Usage: vessik-cli export --pcap OUT [--pcapng] LOG\n"
    "Writes every row of the log LOG whose Data column holds a frame as one\n"
    "packet of link type LINUX_LAPD (177), which packet analysers decode as\n"
    "LAPD and Q.931; the direction (T sent, R received) is in the packet's\n"
    "header. Time stamps are the rows' times on the day the log was last\n"
    "written; a time earlier than the row before starts the next day. Rows\n"
    "without a frame are left out and counted on standard error.\n"
    "\n",
    10,
    kOptions,
    "\n"
    "Exit status: 0; 1 when the log cannot be read or ends at a NUL with octets\n"
    "after it (the rows before it are written), or the capture cannot be written;\n"
    "2 for a bad argument.\n",
    1,
};

} // namespace

QString ExportUsage()
{
    return Usage(kSyntax);
}

int RunExport(const QStringList& args)
{
    int status = 0;
    const std::optional<TParsedOptions> parsed = ParseOptions(kSyntax, args, status);
    if (!parsed)
        return status;
    const QString out = parsed->Value("--pcap");
    const QString log = parsed->positionals.value(0);
    const TCaptureFormat format = parsed->Has("--pcapng") ? TCaptureFormat::Pcapng : TCaptureFormat::Pcap;
    if (out.isEmpty())
        return BadArgument(kSyntax, QStringLiteral("--pcap OUT is needed"));
    if (log.isEmpty())
        return BadArgument(kSyntax, QStringLiteral("a log file is needed"));

    // An invalid expression ends the run as a bad argument before ExportLogFile touches either
    // file.
    TRowFilter filter(parsed->Value("-Y"));
    if (!filter.IsValid())
        return BadArgument(kSyntax, filter.Error());
    // Left empty when the filter passes all rows, so ExportLogFile gets no predicate to call for
    // each row. Otherwise the lambda borrows filter by reference, which stays valid because
    // ExportLogFile returns before filter goes out of scope.
    TRowKeep keep;
    if (!filter.PassesAll())
        keep = [&filter](const QByteArray& frame, uint64_t number, QByteArrayView direction, QByteArrayView time) {
            // The frame bytes go over as raw octets with a 32-bit length, together with the row's
            // number, direction and time, so the filter sees those columns as well.
            return filter.Matches(reinterpret_cast<const uint8_t*>(frame.constData()), uint32_t(frame.size()), number,
                                  direction, time);
        };

    QTextStream err(stderr);
    const TExportResult result = ExportLogFile(log, out, format, keep);
    if (!result.LogRead) {
        err << "vessik-cli export: cannot read the log file \"" << log << "\"\n";
        return kFailed;
    }
    if (!result.Written) {
        err << "vessik-cli export: cannot write the capture file \"" << out << "\": " << result.Error << '\n';
        return kFailed;
    }
    // These counts are warnings only: the run still ends with 0 unless octets follow a NUL.
    if (result.Counts.WithoutFrame > 0)
        err << "vessik-cli export: " << result.Counts.WithoutFrame << " rows without a frame left out\n";
    if (result.Counts.WithoutTime > 0)
        err << "vessik-cli export: " << result.Counts.WithoutTime
            << " rows without a time of day took the time of the row before\n";
    // The rows before the NUL are exported; the run still fails, as for a damaged capture.
    if (result.IgnoredAfterNul > 0) {
        err << "vessik-cli export: the log file \"" << log << "\" " << NulNote(result.IgnoredAfterNul) << '\n';
        return kFailed;
    }
    return 0;
}
