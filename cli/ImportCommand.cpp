/*
 * Runs the import command. It parses the options, insists on --pcap and a log file, and hands both
 * to ImportCaptureFile with the --l2 flag. The exit status comes from ReportCaptureLoad, except
 * that a log that could not be written gives 1.
 */
#include "ImportCommand.h"

#include "CaptureLog.h"
#include "CaptureNotes.h"
#include "CommandOptions.h"

#include <QTextStream>

namespace {

constexpr int kFailed = 1;

// The LOG entry is the one positional argument; RunImport reads it as positionals.value(0).
constexpr TOption kOptions[] = {
    {"--pcap", "FILE", "the capture file (\"-\" is standard input)", TOptionValue::Path, "needs a file name"},
    {"--l2", nullptr, "show the layer-2 frame type and TEI in the summary"},
    {"LOG", nullptr, "the log file to write (\"-\" is standard output)"},
    {"--help", nullptr, "show this text"},
};

constexpr TCommandSyntax kSyntax = {
    "import",
    "Usage: vessik-cli import --pcap FILE [--l2] LOG\n"
    "Turns every packet of the pcap or pcapng file FILE of link type LAPD (203)\n"
    "or LINUX_LAPD (177) into a row of the log LOG, as the trace shows it: local\n"
    "time of day, T (sent) or R (received), summary and octets. The direction\n"
    "comes from the LINUX_LAPD header; without one, from the command/response\n"
    "bit, with the side that sent the first SETUP as this side (T). Standard\n"
    "error says which. Packets of other link types are skipped and counted.\n"
    "\n",
    11,
    kOptions,
    "\n"
    "Exit status: 0; 1 when the capture cannot be read or is damaged or cut short\n"
    "(the rows read before are written) or the log cannot be written; 2 for a bad\n"
    "argument.\n",
    1,
};

} // namespace

QString ImportUsage()
{
    return Usage(kSyntax);
}

int RunImport(const QStringList& args)
{
    int status = 0;
    // On a bad argument or --help, ParseOptions returns no options and sets status, which is
    // returned as it is.
    const std::optional<TParsedOptions> parsed = ParseOptions(kSyntax, args, status);
    if (!parsed)
        return status;
    const QString capture = parsed->Value("--pcap");
    const QString log = parsed->positionals.value(0);
    const bool layer2 = parsed->Has("--l2");
    // Both checks come after parsing, so a missing capture file is reported before a missing log.
    if (capture.isEmpty())
        return BadArgument(kSyntax, QStringLiteral("--pcap FILE is needed"));
    if (log.isEmpty())
        return BadArgument(kSyntax, QStringLiteral("a log file is needed"));

    const TImportResult result = ImportCaptureFile(capture, log, layer2);
    status = ReportCaptureLoad(QStringLiteral("import"), capture, result.Load);
    // When the capture could not be opened, the write result is not looked at and
    // ReportCaptureLoad's status is returned.
    if (!result.Load.Opened)
        return status;
    if (!result.Written) {
        // A failed write gives 1 even when the load itself reported 0; the message carries the
        // importer's error text.
        QTextStream(stderr) << "vessik-cli import: cannot write the log file \"" << log << "\": " << result.Error
                            << '\n';
        return kFailed;
    }
    return status;
}
