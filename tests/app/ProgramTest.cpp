// The vessik executable itself: its command line and the version information
// built into it.

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The path of the executable under test is compiled in through the VESSIK_PROGRAM macro, so the
// tests always run the program built alongside them.
const QString kProgram = QStringLiteral(VESSIK_PROGRAM);

// exitCode stays -1 when the run timed out or the process crashed, so a test that expects 0 or 2
// fails in either case.
struct TRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// With display true the offscreen platform is forced so the program can start its window without a
// screen; with false every variable naming a platform or display is removed, so the program must
// answer without one.
TRun RunProgram(const QStringList& arguments, bool display = true)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (display) {
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(name);
    }
    process.setProcessEnvironment(environment);
    process.start(kProgram, arguments);
    TRun run;
    // After 30 seconds the process is killed and waited on, so no child outlives the test, and a
    // run with exit code -1 and empty output is returned.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(Program, ReportsTheVersionBuiltIntoIt)
{
    const TRun run = RunProgram({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    // trimmed drops the trailing newline the program prints after the version.
    EXPECT_EQ(run.out.trimmed(), QStringLiteral("Vessik " VESSIK_VERSION));
}

TEST(Program, AnswersVersionAndHelpWithoutADisplay)
{
    const TRun version = RunProgram({"--version"}, false);
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    EXPECT_EQ(version.out.trimmed(), QStringLiteral("Vessik " VESSIK_VERSION));
    const TRun help = RunProgram({"--help"}, false);
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.contains("vessik [--driver LIB] [LOGFILE]"));
}

TEST(Program, ShowsItsUsage)
{
    const TRun run = RunProgram({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("vessik [--driver LIB] [LOGFILE]"));
}

TEST(Program, RefusesArgumentsItCannotUse)
{
    // An unknown option, a --driver with no library after it, and two log files at once must each
    // end with exit code 2 and the usage text on standard error.
    for (const QStringList& arguments : {QStringList{"--bogus"}, QStringList{"--driver"}, QStringList{"a.log", "b.log"}}) {
        const TRun run = RunProgram(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains("Usage: vessik")) << arguments.join(' ').toStdString();
    }
}

} // namespace
