// A server's child recorder as its parent sees it: its stream of lines, its
// end, and its start again after the pause, the time between a gap.

#include "RelaySource.h"
#include "RecordTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace {

int ArgumentCount = 1;
char ArgumentText[] = "record_tests";
char* Arguments[] = {ArgumentText, nullptr};

void EnsureApplication()
{
    if (QCoreApplication::instance() == nullptr)
        new QCoreApplication(ArgumentCount, Arguments);
}

// Runs the event loop until `done` holds or a minute has passed.
template <typename F>
bool Until(F done)
{
    const QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

TEST(RelaySource, TheStreamOfAChildThatEndsAndStartsAgain)
{
    EnsureApplication();
    rtest::TTestClock clock;
    clock.Now = 1000000000;
    const QByteArray stream = RelayReadyLine("s:1/1") + RelayFrameLine("s:1/1", 123456, true, QByteArray("\x00\x81\x7F", 3))
        + RelayGapLine("s:1/1", 5, 9, "no trace: lost\tthere") + "nonsense\n" + RelayLostLine("s:1/1");
    // The child prints the stream and ends.
    TRelaySource relay("/bin/sh", {"-c", "printf '%s' \"$0\"", QString::fromUtf8(stream)}, "s:1", clock.Function());
    QStringList events;
    relay.OnLine = [&](const QString& line) { events << "line " + line; };
    relay.OnFrame = [&](const QString& line, uint64_t timeUs, bool sent, const QByteArray& frame) {
        events << QStringLiteral("frame %1 %2 %3 %4").arg(line).arg(timeUs).arg(sent).arg(QString::fromLatin1(frame.toHex()));
    };
    relay.OnGap = [&](const QString& line, uint64_t fromUs, uint64_t toUs, const QString& reason) {
        events << QStringLiteral("gap %1 %2 %3 %4").arg(line).arg(fromUs).arg(toUs).arg(reason);
    };
    relay.OnLost = [&](const QString& line) { events << "lost " + line; };
    relay.OnMessage = [&](const QString& server, const QString&) { events << "ended " + server; };
    relay.Start();
    ASSERT_TRUE(Until([&] { return events.contains("ended s:1"); })) << events.join('\n').toStdString();
    EXPECT_EQ(events, QStringList({"line s:1/1", "frame s:1/1 123456 1 00817f", "gap s:1/1 5 9 no trace: lost there",
                                   "lost s:1/1", "lost s:1/1", "ended s:1"}));
    events.clear();

    // Not before the pause is over.
    clock.Now += TRelaySource::kFirstRetryUs - 1;
    relay.Check();
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.isEmpty());
    clock.Now += 1;
    relay.Check();
    ASSERT_TRUE(Until([&] { return events.contains("ended s:1"); }));
    // The line is known: no new interface, but the time without it is a gap.
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events[0], QStringLiteral("gap s:1/1 1000000000 %1 no trace: the recorder of s:1 had ended").arg(clock.Now));
    EXPECT_EQ(events[1], "frame s:1/1 123456 1 00817f");
    relay.Stop();
}

} // namespace
