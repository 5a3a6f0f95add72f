// trace --check's timers: a timer of the analysis runs out on the clock the
// lines are stamped with, also when no line comes. The clock is the test's.

#include "Analyzer.h"
#include "LiveCheck.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int ArgumentCount = 1;
char ArgumentText[] = "cli_tests";
char* Arguments[] = {ArgumentText, nullptr};

// QTimer needs an application on this thread.
void EnsureApplication()
{
    if (QCoreApplication::instance() == nullptr)
        new QCoreApplication(ArgumentCount, Arguments);
}

const std::vector<uint8_t> kSetup = {0x00, 0x81, 0x00, 0x00, 0x08, 0x01, 0x01, 0x05, 0x04,
                                     0x03, 0x80, 0x90, 0xA3, 0x18, 0x01, 0x83};
const std::vector<uint8_t> kAlerting = {0x02, 0x81, 0x00, 0x02, 0x08, 0x01, 0x81, 0x01, 0x18, 0x01, 0x89};

TAnalysisRow Row(uint64_t number, const char* time, char direction, const std::vector<uint8_t>& octets)
{
    TAnalysisRow row;
    row.number = number;
    row.time = time;
    row.direction = direction;
    row.octets = octets.data();
    row.length = uint32_t(octets.size());
    return row;
}

class LiveCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        analyzer.SetFindingSink([this](const TFinding& finding) {
            keys.emplace_back(finding.Key());
            rows.push_back(finding.row);
        });
    }

    TAnalyzer analyzer;
    QString now;
    TLiveCheck live{analyzer, [this] { return now; }};
    std::vector<std::string> keys;
    std::vector<uint64_t> rows;
};

TEST_F(LiveCheckTest, AnUnansweredSetupIsReportedWhenT303HasRunOutWithoutALine)
{
    EXPECT_FALSE(live.Timer().isActive());
    live.Feed(Row(1, "10:00:00,000", 'T', kSetup));
    ASSERT_TRUE(live.Timer().isActive());
    EXPECT_EQ(live.Timer().interval(), kT303 + 1);

    // Woken a little early (a timer may be): nothing yet, and it waits on.
    now = QStringLiteral("10:00:03,999");
    live.Wake();
    EXPECT_TRUE(keys.empty());
    ASSERT_TRUE(live.Timer().isActive());
    EXPECT_EQ(live.Timer().interval(), 2);

    now = QStringLiteral("10:00:04,001");
    live.Wake();
    ASSERT_EQ(keys, std::vector<std::string>{"q931.t303_expired"});
    EXPECT_EQ(rows, std::vector<uint64_t>{1}); // the row that started it
    EXPECT_FALSE(live.Timer().isActive());     // no timer runs any more
}

TEST_F(LiveCheckTest, AnAnswerInTimeStopsTheTimer)
{
    live.Feed(Row(1, "23:59:58,000", 'T', kSetup));
    live.Feed(Row(2, "23:59:59,900", 'R', kAlerting)); // no T310 after ALERTING
    EXPECT_FALSE(live.Timer().isActive());
    now = QStringLiteral("00:00:30,000"); // past midnight: later, not earlier
    live.Wake();
    EXPECT_TRUE(keys.empty());
}

TEST_F(LiveCheckTest, TheSameFindingsAsALaterLineWouldGive)
{
    // Fired on the clock...
    live.Feed(Row(1, "23:59:58,000", 'T', kSetup));
    now = QStringLiteral("00:00:02,500");
    live.Wake();
    // ...or by the next line, as before.
    TAnalyzer lined;
    std::vector<std::string> lineKeys;
    lined.SetFindingSink([&lineKeys](const TFinding& finding) { lineKeys.emplace_back(finding.Key()); });
    lined.Feed(Row(1, "23:59:58,000", 'T', kSetup));
    lined.Feed(Row(2, "00:00:02,500", 'R', {0x02, 0x01, 0x01, 0x02}));
    EXPECT_EQ(keys, lineKeys);
    EXPECT_EQ(keys, std::vector<std::string>{"q931.t303_expired"});
    // Nor does a later line report it again.
    live.Feed(Row(2, "00:00:03,000", 'R', {0x02, 0x01, 0x01, 0x02}));
    EXPECT_EQ(keys.size(), 1u);
}

} // namespace
