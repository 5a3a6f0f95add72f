// vessik-capid's limits as a user sets them: the options, their help, and
// the log line that answers each refused or closed connection.

#include "RemoteServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Opens a TCP client to the server on the loopback address; a failed connect only marks the test
// failed, and the socket is returned anyway.
int ConnectTo(uint16_t port)
{
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    EXPECT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return client;
}

// The server closed the connection (within a generous guard).
bool Closed(int client)
{
    pollfd descriptor = {client, POLLIN, 0};
    uint8_t byte = 0;
    // Waits up to 20 s for readability; recv then returning 0 (orderly close) or an error counts
    // as closed, while an arriving byte does not.
    return ::poll(&descriptor, 1, 20000) == 1 && ::recv(client, &byte, 1, 0) <= 0;
}

TEST(CapidLimits, HelpNamesEveryLimitAndItsDefault)
{
    // The program path comes from the VESSIK_CAPID macro given at build time.
    const vtest::TRun run = vtest::RunProgram(QStringLiteral(VESSIK_CAPID), {"--help"});
    EXPECT_EQ(run.status, 0);
    const QString help = run.out.join(u'\n');
    EXPECT_TRUE(help.contains("--max-sessions N") && help.contains("(default 64)")) << help.toStdString();
    EXPECT_TRUE(help.contains("--max-per-peer N") && help.contains("(default 16)")) << help.toStdString();
    EXPECT_TRUE(help.contains("--register-timeout SECONDS") && help.contains("(default 30; 0 waits for ever)"))
        << help.toStdString();
}

TEST(CapidLimits, LimitThatIsNoNumberIsRefused)
{
    // Each pair holds one bad value: zero, a word and a negative number; each run must end with
    // status 2 and name its option followed by "needs".
    const QStringList bad[] = {{"--max-sessions", "0"}, {"--max-per-peer", "many"}, {"--register-timeout", "-1"}};
    for (const QStringList& args : bad) {
        const vtest::TRun run = vtest::RunProgram(QStringLiteral(VESSIK_CAPID), args);
        EXPECT_EQ(run.status, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(args[0] + " needs")) << run.err.toStdString();
    }
}

TEST(CapidLimits, RefusedAndUnregisteredConnectionsAreLogged)
{
    // One session at most and a 1 s register timeout, so the second connection is over the limit
    // and the first, which never sends anything, is closed after about a second.
    vtest::TServer server({}, {"--max-sessions", "1", "--register-timeout", "1"});
    ASSERT_NE(server.Port(), 0);
    const int first = ConnectTo(server.Port());
    // The first connection must be taken as session 1 before the second is made, so that the
    // second is the one refused.
    ASSERT_TRUE(server.Log("session 1 from 127.0.0.1:").contains("started"));
    const int second = ConnectTo(server.Port());
    EXPECT_TRUE(Closed(second));
    EXPECT_TRUE(server.Log("refused: the most sessions allowed are open (--max-sessions 1)", 20000)
                    .contains("refused: the most sessions allowed are open (--max-sessions 1)"));
    // The first client sends nothing, so the 1 s register timeout ends it.
    EXPECT_TRUE(Closed(first)) << "it never registered";
    EXPECT_TRUE(server.Log("session 1 ended: the client did not register within 1 s", 20000)
                    .contains("session 1 ended: the client did not register within 1 s"))
        << server.Log().toStdString();
    ::close(first);
    ::close(second);
}

} // namespace
