// vessik-cli dial: the number a tel: URI gives, the command against a running
// vessik-cli monitor and without one, and the desktop entry that hands tel:
// links to it.

#include "DialCommand.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// label becomes the test's name through the naming lambda, so it must stay a valid gtest
// identifier: letters, digits and underscores only.
struct TNumberCase {
    const char* label;
    const char* argument;
    const char* number;
};

class DialNumberOf : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(DialNumberOf, Argument)
{
    EXPECT_EQ(DialNumber(QString::fromUtf8(GetParam().argument)), QString::fromUtf8(GetParam().number));
}

// For tel: URIs, the scheme is matched without regard to case, separators are dropped and
// everything from the first raw ';' is cut off before percent-decoding, so %3B stays in the
// number. For example, "tel:+49-30-(123).45 6" gives "+4930123456". Input with no tel: scheme is
// returned as it stands.
INSTANTIATE_TEST_SUITE_P(
    Dial, DialNumberOf,
    ::testing::Values(TNumberCase{"PlainTel", "tel:0301234", "0301234"},
                      TNumberCase{"Separators", "tel:+49-30-(123).45 6", "+4930123456"},
                      TNumberCase{"Parameters", "tel:0301234;phone-context=example.com;ext=22", "0301234"},
                      TNumberCase{"PercentDecoded", "tel:%2B49%2030%201234", "+49301234"},
                      TNumberCase{"EncodedSemicolonIsNoParameter", "tel:12%3B34", "12;34"},
                      TNumberCase{"SchemeInCapitals", "TEL:0301234", "0301234"},
                      TNumberCase{"OnlyParameters", "tel:;ext=1", ""},
                      TNumberCase{"PlainNumberAsItStands", "030-1234", "030-1234"},
                      TNumberCase{"OtherScheme", "sip:alice@example.com", "sip:alice@example.com"}),
    [](const ::testing::TestParamInfo<TNumberCase>& param) { return std::string(param.param.label); });

struct TRun {
    // Stays -1 when the process did not exit normally, which sets a crash apart from the exit
    // codes 0, 1 and 2 tested below.
    int status = -1;
    QString out;
    QString err;
};

class DialCommand : public ::testing::Test {
protected:
    // Each test gets its own owner-only runtime directory, reached through XDG_RUNTIME_DIR, so the
    // dial name never meets another run's. The simulator variables are removed so the outer
    // environment cannot steer the programs.
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"VESSIK_SIM_SCENARIO", "VESSIK_SIM_MANUFACTURER", "VESSIK_SIM_PUTLOG"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("VESSIK_SIM_SCRIPTED"), QStringLiteral("1"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    }

    void TearDown() override
    {
        // Asks the monitor to end and waits up to 10 seconds before killing it; the last wait
        // collects the process either way.
        if (monitor.state() != QProcess::NotRunning) {
            monitor.terminate();
            if (!monitor.waitForFinished(10000))
                monitor.kill();
            monitor.waitForFinished();
        }
    }

    TRun Dial(const QStringList& args)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        // VESSIK_CLI is the path of the program as given by the build; "dial" goes before the
        // test's arguments.
        process.start(QStringLiteral(VESSIK_CLI), QStringList{QStringLiteral("dial")} + args);
        // However long a loaded machine takes; a dial that never ends is
        // caught by the test's timeout.
        EXPECT_TRUE(process.waitForStarted(-1));
        EXPECT_TRUE(process.waitForFinished(-1));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // A monitor that prints one event and ends; ready once it listens.
    bool StartMonitor()
    {
        monitor.setProcessEnvironment(environment);
        // The simulator driver together with --count 1 makes the monitor end after its first
        // event, which the tests then read in full.
        monitor.start(QStringLiteral(VESSIK_CLI),
                      {QStringLiteral("monitor"), QStringLiteral("--driver"), QStringLiteral(VESSIK_SIM_LIBRARY),
                       QStringLiteral("--count"), QStringLiteral("1")});
        if (!monitor.waitForStarted(-1))
            return false;
        // The name appears once the recipient listens (it is renamed into place).
        while (!QFile::exists(runtime.filePath(QStringLiteral("vessik-dial")))) {
            if (monitor.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    QTemporaryDir runtime;
    QProcessEnvironment environment;
    QProcess monitor;
};

TEST_F(DialCommand, MonitorShowsTheRequest)
{
    ASSERT_TRUE(StartMonitor());
    const TRun run = Dial({QStringLiteral("tel:0301234"), QStringLiteral("--name"), QStringLiteral("Office")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // Waiting for the monitor to end ensures that its one event line has been written completely.
    ASSERT_TRUE(monitor.waitForFinished(-1));
    EXPECT_EQ(monitor.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(monitor.readAllStandardOutput()),
              QStringLiteral("event OnRequestCall PLCI_NCCI=0x00000000 Number=\"0301234\" Name=\"Office\"\n"));
}

TEST_F(DialCommand, TelUriWithSeparatorsAndNoName)
{
    ASSERT_TRUE(StartMonitor());
    const TRun run = Dial({QStringLiteral("tel:+49-30-1234;phone-context=example.com")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    ASSERT_TRUE(monitor.waitForFinished(-1));
    EXPECT_EQ(QString::fromUtf8(monitor.readAllStandardOutput()),
              QStringLiteral("event OnRequestCall PLCI_NCCI=0x00000000 Number=\"+49301234\" Name=\"\"\n"));
}

TEST_F(DialCommand, WithoutListenerExitsWithOne)
{
    // No monitor was started, so nothing listens under the runtime directory and the command must
    // exit with 1.
    const TRun run = Dial({QStringLiteral("tel:0301234")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, QStringLiteral("vessik-cli dial: no Vessik component is listening for dialling requests\n"));
}

TEST_F(DialCommand, BadArgumentsExitWithTwo)
{
    // The cases are: no argument, a tel: URI with no number, two numbers, --name without a value,
    // a misspelt option, and a 1200-digit number.
    for (const QStringList& args : {QStringList{}, QStringList{"tel:;ext=1"}, QStringList{"1", "2"},
                                    QStringList{"1", "--name"}, QStringList{"1", "--nmae", "x"},
                                    QStringList{QString(1200, u'1')}}) {
        const TRun run = Dial(args);
        // Only the first 40 characters are printed, so the long-number case stays readable.
        EXPECT_EQ(run.status, 2) << args.join(u' ').left(40).toStdString();
        EXPECT_TRUE(run.err.startsWith(QLatin1String("vessik-cli dial: "))) << run.err.toStdString();
    }
}

TEST(DialDesktopEntry, HandsTelLinksToDial)
{
    // VESSIK_DESKTOP_ENTRY is the entry's path as given by the build. Exec passes the link through
    // %u, and MimeType registers the entry for the tel scheme.
    QFile file(QStringLiteral(VESSIK_DESKTOP_ENTRY));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    EXPECT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Type=Application")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=vessik-cli dial %u")));
    EXPECT_TRUE(lines.contains(QStringLiteral("MimeType=x-scheme-handler/tel;")));
}

} // namespace
