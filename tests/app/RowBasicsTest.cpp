// The trace list's basics: relative times and the reference row, going to a
// row by number, marked rows stepped through and saved alone.

#include "AppTestSupport.h"
#include "FilterBar.h"
#include "ListGrid.h"
#include "LogFile.h"
#include "MainWindow.h"
#include "RowTime.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(SecondsBetween, ReadsTimesOfDayAcrossMidnight)
{
    EXPECT_EQ(SecondsBetween(u"10:00:00,000", u"10:00:01,250", true), "1.250");
    EXPECT_EQ(SecondsBetween(u"10:00:01,250", u"10:00:00,000", false), "-1.250");
    EXPECT_EQ(SecondsBetween(u"10:00:00,000", u"10:00:00,000", true), "0.000");
    // The later row's clock went round midnight.
    EXPECT_EQ(SecondsBetween(u"23:59:59,900", u"00:00:00,100", true), "0.200");
    EXPECT_EQ(SecondsBetween(u"00:00:00,100", u"23:59:59,900", false), "-0.200");
    EXPECT_EQ(SecondsBetween(u"10:00:00,000", u"11:01:01,001", true), "3661.001");
    // A row without a time shows its own text.
    EXPECT_EQ(SecondsBetween(u"", u"10:00:00,000", true), "");
    EXPECT_EQ(SecondsBetween(u"10:00:00,000", u"Via", true), "");
}

class RowBasicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TfrmMain::SetSettingsFile({});
        window = std::make_unique<TfrmMain>(dir.filePath("no-such-driver.so"));
        window->RunFileDialog = [this](QFileDialog& dialog) {
            dialogTitles << dialog.windowTitle();
            return nextFile;
        };
        for (const char* line : {"10:00:00,000: T: setup(05): 00 01 00 00 08 01 05 05 ",
                                 "10:00:00,500: R: call proceeding(05): 02 01 00 02 08 01 85 02 ",
                                 "10:00:02,000: R: connect(05): 02 01 02 02 08 01 85 07 ",
                                 "10:00:02,100: T: connect acknowledge(05): 00 01 02 04 08 01 05 0F "})
            window->Capi20L3Trace(0, QString::fromLatin1(line));
        window->HexData->FlushRows();
    }

    void TearDown() override { window.reset(); }

    QStringList Times() const
    {
        QStringList times;
        for (qsizetype shown = 0; shown < window->HexData->ShownRowCount(); ++shown)
            times << window->ShownTime(shown);
        return times;
    }

    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> window;
    QStringList dialogTitles;
    QString nextFile;
};

TEST_F(RowBasicsTest, TimeShowsAsLoggedOrRelative)
{
    EXPECT_EQ(Times(), QStringList({"10:00:00,000", "10:00:00,500", "10:00:02,000", "10:00:02,100"}));
    window->SetTimeFormat(TTimeFormat::SinceFirst);
    EXPECT_EQ(Times(), QStringList({"0.000", "0.500", "2.000", "2.100"}));
    window->SetTimeFormat(TTimeFormat::SincePrevious);
    EXPECT_EQ(Times(), QStringList({"0.000", "0.500", "1.500", "0.100"}));
    // Since the previous row shown: a filter changes what came before.
    window->ShowFilterBar();
    window->FilterBar->edtFilter->setText("trace.direction == \"R\"");
    QTest::keyClick(window->FilterBar->edtFilter, Qt::Key_Return);
    EXPECT_EQ(Times(), QStringList({"0.000", "1.500"}));
    window->CloseFilterBar();

    // Ctrl+T on a row: times from it, before it negative; again: as logged.
    window->HexData->SelectRow(2);
    window->SetTimeReference();
    EXPECT_EQ(window->TimeFormat(), TTimeFormat::SinceReference);
    EXPECT_EQ(Times(), QStringList({"-2.000", "-1.500", "0.000", "0.100"}));
    window->SetTimeReference();
    EXPECT_EQ(window->ReferenceRow(), -1);
    EXPECT_EQ(window->TimeFormat(), TTimeFormat::AsLogged);
    // The stored texts never change: Save writes what was logged.
    EXPECT_EQ(window->HexData->Text(2, 0), "10:00:02,000");
}

TEST_F(RowBasicsTest, GoToRowSelectsItOrSaysWhyNot)
{
    std::optional<qsizetype> answer = 3;
    qsizetype asked = -1;
    window->AskRowNumber = [&](qsizetype count) {
        asked = count;
        return answer;
    };
    window->GoToRowClick();
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(window->HexData->SelectedRow(), 2);
    answer.reset(); // cancelled
    window->GoToRowClick();
    EXPECT_EQ(window->HexData->SelectedRow(), 2);

    EXPECT_FALSE(window->GoToRow(5));
    EXPECT_EQ(window->statusBar()->currentMessage(), "There is no row 5");
    EXPECT_FALSE(window->GoToRow(0));
    window->ShowFilterBar();
    window->FilterBar->edtFilter->setText("trace.direction == \"R\"");
    QTest::keyClick(window->FilterBar->edtFilter, Qt::Key_Return);
    EXPECT_FALSE(window->GoToRow(1));
    EXPECT_EQ(window->statusBar()->currentMessage(), "Row 1 is not shown: the filter hides it");
    EXPECT_TRUE(window->GoToRow(2));
    EXPECT_EQ(window->HexData->SelectedRow(), 1);
}

TEST_F(RowBasicsTest, MarkedRowsAreSteppedThroughAndSavedAlone)
{
    EXPECT_FALSE(window->NextMarked());
    window->HexData->SelectRow(1);
    window->ToggleMark();
    window->HexData->SelectRow(3);
    window->ToggleMark();
    window->HexData->SelectRow(2);
    window->ToggleMark();
    window->ToggleMark(); // unmarked again
    EXPECT_EQ(window->MarkedRows(), (std::set<qsizetype>{1, 3}));
    EXPECT_TRUE(window->StatusText().endsWith("2 marked"));

    window->HexData->SelectRow(0);
    ASSERT_TRUE(window->NextMarked());
    EXPECT_EQ(window->HexData->SelectedRow(), 1);
    ASSERT_TRUE(window->NextMarked());
    EXPECT_EQ(window->HexData->SelectedRow(), 3);
    ASSERT_TRUE(window->NextMarked()); // round to the first
    EXPECT_EQ(window->HexData->SelectedRow(), 1);
    ASSERT_TRUE(window->NextMarked(true)); // backwards, round to the last
    EXPECT_EQ(window->HexData->SelectedRow(), 3);
    ASSERT_TRUE(window->NextMarked(true));
    EXPECT_EQ(window->HexData->SelectedRow(), 1);

    // Only the marked rows, in their order, as a log.
    nextFile = dir.filePath("marked.log");
    window->SaveMarkedClick();
    EXPECT_EQ(dialogTitles, QStringList{"Save marked rows"});
    TLogRows saved;
    ASSERT_EQ(LoadLog(nextFile, u';', 4, false, saved), TLogLoad::Loaded);
    ASSERT_EQ(saved.Count(), 2);
    EXPECT_EQ(saved.Text(0, 2), "call proceeding(05)");
    EXPECT_EQ(saved.Text(1, 2), "connect acknowledge(05)");
    EXPECT_FALSE(window->SaveMarkedRows(dir.filePath("no-dir/marked.log")));

    // A marked row the filter hides is skipped; Clear forgets the marks.
    window->ShowFilterBar();
    window->FilterBar->edtFilter->setText("trace.direction == \"R\"");
    QTest::keyClick(window->FilterBar->edtFilter, Qt::Key_Return);
    window->HexData->SelectRow(2);
    ASSERT_TRUE(window->NextMarked());
    EXPECT_EQ(window->HexData->SelectedRow(), 1);
    window->btClear->click();
    EXPECT_TRUE(window->MarkedRows().empty());
    EXPECT_FALSE(window->NextMarked());
}

TEST_F(RowBasicsTest, KeysReachTheCommands)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->HexData->SelectRow(1);
    window->HexData->setFocus();
    QTest::keyClick(window->HexData, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(window->MarkedRows(), std::set<qsizetype>{1});
    QTest::keyClick(window->HexData, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(window->ReferenceRow(), 1);
    window->HexData->SelectRow(3);
    QTest::keyClick(window->HexData, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->HexData->SelectedRow(), 1);
    window->AskRowNumber = [](qsizetype) { return std::optional<qsizetype>(4); };
    QTest::keyClick(window->HexData, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(window->HexData->SelectedRow(), 3);
}

// "No." is hidden until chosen (a first start shows the four designed
// columns), then shows first with the stored row's number; a custom column
// shows a field's values; a header click sorts and the numbers go with their
// rows.
TEST_F(RowBasicsTest, NumberAndCustomColumnsAndSorting)
{
    QHeaderView* header = window->HexData->header();
    QAbstractItemModel* model = window->HexData->model();
    ASSERT_EQ(model->columnCount(), 6); // and the findings column
    EXPECT_EQ(model->headerData(4, Qt::Horizontal).toString(), "No.");
    EXPECT_TRUE(header->isSectionHidden(4));
    window->ShowColumn(4, true);
    EXPECT_EQ(header->logicalIndex(0), 4); // shown first
    EXPECT_EQ(header->logicalIndex(4), 5); // the findings after Message
    EXPECT_EQ(header->logicalIndex(5), 3); // Data last

    EXPECT_FALSE(window->AddCustomColumn("q931.no_such_field"));
    EXPECT_EQ(window->statusBar()->currentMessage(), "No field is named q931.no_such_field");
    window->AskFieldKey = [] { return std::optional<QString>("q931.message_type"); };
    window->AddCustomColumnClick();
    ASSERT_EQ(window->CustomColumns(), QStringList{"q931.message_type"});
    ASSERT_EQ(model->columnCount(), 7);
    EXPECT_EQ(header->logicalIndex(5), 6); // before Data, after the findings column
    QStringList types;
    for (int shown = 0; shown < 4; ++shown)
        types << model->index(shown, 6).data().toString();
    EXPECT_EQ(types, QStringList({"0x05", "0x02", "0x07", "0x0f"}));

    // Sorted by the field: the numbers travel with their rows.
    emit header->sectionClicked(6);
    QStringList numbers;
    for (int shown = 0; shown < 4; ++shown)
        numbers << model->index(shown, 4).data().toString();
    EXPECT_EQ(numbers, QStringList({"2", "1", "3", "4"}));
    emit header->sectionClicked(6);
    emit header->sectionClicked(6);
    EXPECT_EQ(window->HexData->StoredRowOf(0), 0);

    // Hidden and shown again; a custom column removed.
    window->ShowColumn(4, false);
    EXPECT_TRUE(header->isSectionHidden(4));
    window->ShowColumn(4, true);
    window->SetCustomColumns({});
    EXPECT_EQ(model->columnCount(), 6);
    EXPECT_EQ(header->logicalIndex(0), 4);
    EXPECT_FALSE(header->isSectionHidden(4)); // a change of custom columns keeps it shown
}

TEST(RowColumnsSettings, CustomColumnsAndTimeFormatAreRemembered)
{
    QTemporaryDir dir;
    TfrmMain::SetSettingsFile(dir.filePath("Vessik.ini"));
    {
        TfrmMain window(dir.filePath("no-such-driver.so"));
        ASSERT_TRUE(window.AddCustomColumn("q931.cause_value"));
        EXPECT_TRUE(window.HexData->header()->isSectionHidden(4)); // still hidden
        window.ShowColumn(4, true);
        window.SetTimeFormat(TTimeFormat::SincePrevious);
        window.ShowColumn(1, false);
        window.close();
    }
    {
        TfrmMain window(dir.filePath("no-such-driver.so"));
        EXPECT_EQ(window.CustomColumns(), QStringList{"q931.cause_value"});
        EXPECT_EQ(window.TimeFormat(), TTimeFormat::SincePrevious);
        EXPECT_TRUE(window.HexData->header()->isSectionHidden(1));
        EXPECT_FALSE(window.HexData->header()->isSectionHidden(4));
        EXPECT_EQ(window.HexData->header()->logicalIndex(0), 4);
    }
    TfrmMain::SetSettingsFile({});
}

} // namespace
