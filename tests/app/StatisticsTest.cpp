// The statistics of a trace: messages by type and direction, calls and
// their causes and durations, layer-2 health; of all rows or those shown;
// as CSV and as a picture.

#include "AppTestSupport.h"
#include "FilterBar.h"
#include "ListGrid.h"
#include "MainWindow.h"
#include "StatisticsWindow.h"
#include "TraceStatistics.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// One call answered and cleared normally (1:05 long), one busy, a TEI
// request, and a REJ frame.
constexpr const char* kLines[] = {
    "10:00:00,000: T: setup(01): 00 01 00 00 08 01 01 05 04 03 80 90 A3 70 04 81 31 32 33 ",
    "10:00:00,500: R: connect(01): 02 01 00 02 08 01 81 07 ",
    "10:00:00,600: T: connect acknowledge(01): 00 01 02 02 08 01 01 0F ",
    "10:00:01,000: T: setup(02): 00 01 04 02 08 01 02 05 04 03 80 90 A3 70 04 81 34 35 36 ",
    "10:00:01,200: R: disconnect(02): 02 01 02 06 08 01 82 45 08 02 80 91 ",
    "10:01:05,000: T: disconnect(01): 00 01 06 04 08 01 01 45 08 02 80 90 ",
    "10:01:05,100: R: release(01): 02 01 04 08 08 01 81 4D ",
    "10:01:05,200: T: release complete(01): 00 01 08 06 08 01 01 5A ",
    "10:01:06,000: R: REJ: 02 01 09 06 ",
};

class StatisticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TfrmMain::SetSettingsFile({});
        window = std::make_unique<TfrmMain>(dir.filePath("no-such-driver.so"));
        // The file dialog is replaced and returns nextFile, so each Save button writes to the path
        // the test sets.
        window->RunFileDialog = [this](QFileDialog&) { return nextFile; };
        for (const char* line : kLines)
            window->Capi20L3Trace(0, QString::fromLatin1(line));
        window->HexData->FlushRows();
    }

    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> window;
    QString nextFile;
};

TEST_F(StatisticsTest, CountsMessagesCallsCausesDurationsAndLayer2)
{
    // all holds every stored row index, from 0 to 8, one for each kLines entry.
    std::vector<qsizetype> all(std::size(kLines));
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = qsizetype(i);
    const TTraceStatistics stats = ComputeStatistics(window->HexData->Rows(), all);
    EXPECT_EQ(stats.Rows, 9);
    ASSERT_TRUE(stats.Messages.count("setup"));
    EXPECT_EQ(stats.Messages.at("setup").Sent, 2);
    EXPECT_EQ(stats.Messages.at("setup").Received, 0);
    EXPECT_EQ(stats.Messages.at("disconnect").Sent, 1);
    EXPECT_EQ(stats.Messages.at("disconnect").Received, 1);
    // The REJ line carries no layer-3 message and is counted as received under "layer 2 only".
    EXPECT_EQ(stats.Messages.at("layer 2 only").Received, 1);
    EXPECT_EQ(stats.Calls, 2);
    EXPECT_EQ(stats.Answered, 1);
    // Only the sum is checked, so the busy call may count either as failed or as unanswered.
    EXPECT_EQ(stats.Failed + stats.Unanswered, 1);
    EXPECT_EQ(stats.Causes.at("16:Normal call clearing"), 1);
    EXPECT_EQ(stats.Causes.at("17:User busy"), 1);
    // Durations holds five counts: the busy call, from 1.0 to 1.2 s, falls into the first, and the
    // answered call, from 0.0 to 65.2 s, into the third.
    ASSERT_EQ(stats.Durations.size(), 5u);
    EXPECT_EQ(stats.Durations[0], 1); // the busy call: 0.2 s
    EXPECT_EQ(stats.Durations[2], 1); // 65.2 s
    EXPECT_EQ(stats.Rejects, 1);

    const QByteArray csv = stats.Csv();
    // After a header line, each item is one semicolon-separated line; columns that do not apply to
    // a section stay empty, as in "calls;answered;;;1".
    EXPECT_TRUE(csv.startsWith("section;name;sent;received;count\r\n"));
    EXPECT_TRUE(csv.contains("message;setup;2;0;2\r\n"));
    EXPECT_TRUE(csv.contains("calls;answered;;;1\r\n"));
    EXPECT_TRUE(csv.contains("cause;16:Normal call clearing;;;1\r\n"));
    EXPECT_TRUE(csv.contains("layer2;REJ;;;1\r\n"));

    // Nothing at all: zeros, no crash.
    const TTraceStatistics none = ComputeStatistics(window->HexData->Rows(), {});
    EXPECT_EQ(none.Rows, 0);
    EXPECT_EQ(none.Calls, 0);
    // Row indices outside the stored range are ignored, so -1 and 99 count nothing.
    EXPECT_EQ(ComputeStatistics(window->HexData->Rows(), {-1, 99}).Rows, 0);
}

TEST_F(StatisticsTest, TheWindowShowsAllRowsOrTheShownOnesAndSaves)
{
    window->ShowStatistics();
    TStatisticsWindow* statistics = window->Statistics();
    ASSERT_NE(statistics, nullptr);
    EXPECT_FALSE(statistics->cbShownOnly->isChecked());
    EXPECT_EQ(statistics->Statistics().Rows, 9);
    EXPECT_EQ(statistics->tvStatistics->topLevelItem(0)->text(0), "Messages (9 rows)");

    // A filtered list asks for the rows shown first.
    window->ShowFilterBar();
    window->FilterBar->edtFilter->setText("trace.direction == \"R\"");
    QTest::keyClick(window->FilterBar->edtFilter, Qt::Key_Return);
    // Opening the window again while a filter is active ticks the box by itself; the shown rows
    // are the four received lines: connect, disconnect, release and REJ.
    window->ShowStatistics();
    EXPECT_TRUE(statistics->cbShownOnly->isChecked());
    EXPECT_EQ(statistics->Statistics().Rows, 4);
    statistics->cbShownOnly->setChecked(false);
    EXPECT_EQ(statistics->Statistics().Rows, 9);

    nextFile = dir.filePath("stats.csv");
    statistics->btSaveCsv->click();
    QFile csv(nextFile);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The saved CSV must equal Csv() byte for byte; the PNG is only checked to load as an image.
    EXPECT_EQ(csv.readAll(), statistics->Statistics().Csv());
    nextFile = dir.filePath("stats.png");
    statistics->btSavePng->click();
    EXPECT_FALSE(QImage(nextFile).isNull());
    // SaveCsv returns false when the target folder does not exist.
    EXPECT_FALSE(statistics->SaveCsv(dir.filePath("no-dir/stats.csv")));
}

} // namespace
