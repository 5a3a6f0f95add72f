// vessik-capid: serves a CAPI driver library (by default the simulated
// controller) to CAPI applications on other hosts or in other processes,
// over the remote-CAPI protocol that the platform's CAPI library speaks when
// its configuration names a REMOTE server.

#include "VessikVersion.h"
#include "CapiDriverLibrary.h"
#include "RemoteServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFailed = 1;
constexpr int kBadArgument = 2;
constexpr char kDefaultListen[] = "127.0.0.1:2662";

// Self-pipe: the signal handler writes one byte to the write end, and the read end is given to
// server.Run, so a signal becomes an ordinary readable descriptor.
int g_stopPipe[2] = {-1, -1};

void OnSignal(int)
{
    // write may change errno, so the handler saves and restores it; the code the signal
    // interrupted then sees its own errno unchanged.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_stopPipe[1], &byte, 1);
    errno = saved;
}

const char kUsage[] =
    "Usage: vessik-capid [--listen ADDR:PORT] [--driver LIB] [--max-sessions N] [--max-per-peer N]\n"
    "                    [--register-timeout SECONDS]\n"
    "Serves a CAPI driver library over the remote-CAPI protocol.\n"
    "  --listen ADDR:PORT          address to listen on (default 127.0.0.1:2662; port 0 picks a free one)\n"
    "  --driver LIB                the CAPI driver library to serve (default: the simulated controller)\n"
    "  --max-sessions N            connections served at once, at most (default 64); more are refused\n"
    "  --max-per-peer N            connections from one address served at once, at most (default 16)\n"
    "  --register-timeout SECONDS  a connection that has not registered an application this long\n"
    "                              after it opened is closed (default 30; 0 waits for ever)\n"
    "Each refused or closed connection is logged with its reason on standard error.\n"
    "Clients name the server in ~/.capi20rc or /etc/capi20.conf: REMOTE rcapi ADDR PORT\n";

// Prints the reason and the usage text to standard error, and returns exit code 2 so that main can
// return the result directly.
int BadArgument(const std::string& text)
{
    std::fprintf(stderr, "vessik-capid: %s\n%s", text.c_str(), kUsage);
    return kBadArgument;
}

// The simulated controller built beside this program, else by the loader's search.
QString DefaultDriver()
{
    // The path is relative to the program's own directory; canonicalFilePath resolves the ".." so
    // the path that is loaded and logged is the real one.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../sim/libvessik-sim.so"));
    if (QFileInfo::exists(beside))
        return QFileInfo(beside).canonicalFilePath();
    return QStringLiteral("libvessik-sim.so");
}

// A whole number from minimum up to a million; false otherwise.
bool ParseCount(const QString& text, int minimum, int& value)
{
    bool ok = false;
    // toInt fails on empty or non-numeric text. The cap of one million also keeps
    // registerTimeoutSeconds * 1000 within int, since 1,000,000 s gives 1e9 ms.
    const int parsed = text.toInt(&ok);
    if (!ok || parsed < minimum || parsed > 1000000)
        return false;
    value = parsed;
    return true;
}

// Serialises Log, so that lines from callers on different threads are neither interleaved nor
// flushed halfway.
std::mutex g_logLock;

void Log(const std::string& line)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    std::fprintf(stderr, "vessik-capid: %s\n", line.c_str());
    std::fflush(stderr);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::string listen = kDefaultListen;
    QString driverName;
    remote::TServerLimits limits;
    // The default is taken from the limits in milliseconds; integer division truncates, so 30000
    // gives 30.
    int registerTimeoutSeconds = limits.RegisterTimeoutMs / 1000;
    const QStringList args = QCoreApplication::arguments();
    // Checked before the loop, so --version wins wherever it appears, even after an argument that
    // would be rejected.
    if (args.contains(QLatin1String("--version"))) {
        std::printf("vessik-capid %s\n", VESSIK_VERSION);
        return 0;
    }
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        // An option given as the last argument with no value fails its branch test and falls
        // through to the "unknown or incomplete" error.
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == QLatin1String("--listen") && hasValue)
            listen = args[++i].toStdString();
        else if (arg == QLatin1String("--driver") && hasValue)
            driverName = args[++i];
        else if (arg == QLatin1String("--max-sessions") && hasValue) {
            if (!ParseCount(args[++i], 1, limits.MaxSessions))
                return BadArgument("--max-sessions needs a number of at least 1");
        } else if (arg == QLatin1String("--max-per-peer") && hasValue) {
            if (!ParseCount(args[++i], 1, limits.MaxSessionsPerPeer))
                return BadArgument("--max-per-peer needs a number of at least 1");
        } else if (arg == QLatin1String("--register-timeout") && hasValue) {
            if (!ParseCount(args[++i], 0, registerTimeoutSeconds))
                return BadArgument("--register-timeout needs a number of seconds (0 for none)");
        } else
            return BadArgument("unknown or incomplete argument \"" + arg.toStdString() + "\"");
    }
    std::string address;
    uint16_t port = 0;
    // An empty address part is accepted here and replaced with the loopback address below.
    if (!remote::ParseListenAddress(listen, address, port))
        return BadArgument("--listen needs ADDR:PORT, e.g. 127.0.0.1:2662");
    if (address.empty())
        address = "127.0.0.1";
    if (driverName.isEmpty())
        driverName = DefaultDriver();

    TCapiDriverLibrary driver;
    uint32_t systemError = 0;
    // Only the driver name is reported; systemError is filled in by Load but is not printed.
    if (driver.Load(driverName, systemError) != TCapiDriverLibrary::TLoadResult::Loaded) {
        std::fprintf(stderr, "vessik-capid: cannot load the CAPI driver %s\n", driverName.toLocal8Bit().constData());
        return kFailed;
    }
    // In CAPI 2.0, CAPI_INSTALLED returns 0 when a controller is present; any other value ends the
    // program before it listens.
    if (driver.Entry().CAPI_INSTALLED() != 0) {
        std::fprintf(stderr, "vessik-capid: the CAPI driver %s reports no installed controller\n",
                     driverName.toLocal8Bit().constData());
        return kFailed;
    }

    // The pipe is created before the handlers are installed, so the handler never writes to
    // descriptor -1. O_CLOEXEC keeps both ends out of any executed child.
    if (::pipe2(g_stopPipe, O_CLOEXEC) != 0)
        return kFailed;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // With SIGPIPE ignored, a write to a socket the client has closed fails with EPIPE instead of
    // killing the whole process.
    std::signal(SIGPIPE, SIG_IGN);

    const int status = 0;
    {
        // Seconds are turned into milliseconds; ParseCount has already bounded the value to at
        // most one million, so the product fits in int.
        limits.RegisterTimeoutMs = registerTimeoutSeconds * 1000;
        remote::TRemoteServer server(driver.Entry(), Log, limits);
        const std::string error = server.Listen(address, port);
        if (!error.empty()) {
            std::fprintf(stderr, "vessik-capid: cannot listen on %s: %s\n", listen.c_str(), error.c_str());
            return kFailed;
        }
        // The warning is logged only when the listening address is not a loopback address.
        if (!remote::IsLoopbackAddress(address))
            Log("warning: the remote-CAPI protocol has no authentication; anyone who reaches " + address
                + " can use the controller");
        // Port() is logged rather than the requested port, so that a request for port 0 shows the
        // port that was actually bound.
        Log("serving " + driverName.toStdString() + " on " + address + ":" + std::to_string(server.Port()));
        // Run is given the read end of the stop pipe, which becomes readable once SIGINT or
        // SIGTERM has arrived.
        server.Run(g_stopPipe[0]);
        Log("stopping");
    } // sessions end and release their applications before the driver goes
    driver.Unload();
    return status;
}
