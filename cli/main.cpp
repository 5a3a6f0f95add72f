// vessik-cli: the headless side of Vessik. The first argument names the
// subcommand; each subcommand parses the rest itself.

#include "AnswerCommand.h"
#include "CallsCommand.h"
#include "CheckCommand.h"
#include "DecodeCommand.h"
#include "DialCommand.h"
#include "MonitorCommand.h"
#include "ExportCommand.h"
#include "FieldsCommand.h"
#include "ForwardCommand.h"
#include "ImportCommand.h"
#include "RecordCommand.h"
#include "StoreCommand.h"
#include "TraceCommand.h"

#include "VessikVersion.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// One entry of the dispatch table: the name matched against the first argument, the one-line text
// shown in the usage list, and the function that receives the remaining arguments and whose return
// value becomes the exit status.
struct TSubcommand {
    const char* name;
    const char* summary;
    int (*run)(const QStringList& args);
};

// One line per subcommand; a new subcommand adds its files and a line here.
constexpr TSubcommand kSubcommands[] = {
    {"decode", "decode D-channel frames given in hex into summaries and trees", RunDecode},
    {"trace", "print the live D-channel trace of a CAPI controller", RunTrace},
    {"monitor", "print the call events of a CAPI controller, one line each", RunMonitor},
    {"answer", "answer calls: play a greeting, record each caller to a WAV file", RunAnswer},
    {"forward", "show or change call forwarding at the network", RunForward},
    {"export", "write a log as a pcap or pcapng capture for packet analysers", RunExport},
    {"import", "turn a pcap or pcapng capture of LAPD frames into a log", RunImport},
    {"dial", "hand a number or tel: URI to the component that takes dialling requests", RunDial},
    {"fields", "list the named fields of decoded frames (key, type, label)", RunFields},
    {"record", "record every line into rotating captures with call records", RunRecord},
    {"calls", "list the calls of a recording, or extract one call's frames", RunCalls},
    {"check", "check a trace against the D-channel procedures: findings and verdicts", RunCheck},
    {"store", "create, migrate or prune the central store that recorders forward to", RunStore},
};

// Exit status for a missing or unknown command, the same 2 the subcommands use for a bad argument.
constexpr int kUsageError = 2;

void PrintUsage(QTextStream& out)
{
    out << "Usage: vessik-cli <command> [arguments]\n"
           "       vessik-cli <command> --help\n"
           "\n"
           "Commands:\n";
    // Names are padded to ten columns, so a name of ten or more characters runs straight into its
    // summary.
    for (const TSubcommand& command : kSubcommands)
        out << "  " << QString::fromLatin1(command.name).leftJustified(10) << command.summary << '\n';
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vessik-cli"));
    QStringList args = QCoreApplication::arguments();
    // arguments() starts with the program path; removing it leaves the command name first.
    args.removeFirst();

    // With no command, the usage text goes to standard error with status 2; an explicit request
    // for help sends it to standard output with status 0.
    if (args.isEmpty()) {
        QTextStream err(stderr);
        PrintUsage(err);
        return kUsageError;
    }
    // takeFirst leaves only the subcommand's own arguments in args.
    const QString name = args.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        QTextStream out(stdout);
        PrintUsage(out);
        return 0;
    }
    if (name == QLatin1String("--version")) {
        QTextStream(stdout) << "vessik-cli " << VESSIK_VERSION << '\n';
        return 0;
    }
    // The first entry whose name equals the command runs, and its result is returned unchanged as
    // the exit status.
    for (const TSubcommand& command : kSubcommands)
        if (name == QLatin1String(command.name))
            return command.run(args);

    // An unknown command is named before the usage list.
    QTextStream err(stderr);
    err << "vessik-cli: unknown command \"" << name << "\"\n\n";
    PrintUsage(err);
    return kUsageError;
}
