// What the window tells the user of its state: the device and the trace, the
// way to open a file, the file the rows came from, and one visible filter
// state that Escape clears; and where its width goes.

#include "AppTestSupport.h"
#include "CallsPanel.h"
#include "FilterBar.h"
#include "ListGrid.h"
#include "MainWindow.h"
#include "SimSteering.h"
#include "TFCapi20.h"
#include "TraceSteering.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class WindowStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VsimReset();
        VsimTraceReset();
        ASSERT_TRUE(dir.isValid());
        TfrmMain::SetSettingsFile({});
    }

    void TearDown() override
    {
        window.reset();
        TfrmMain::SetSettingsFile({});
        VsimTraceReset();
        VsimReset();
    }

    void Open(const QString& driver)
    {
        window = std::make_unique<TfrmMain>(driver);
        window->RunFileDialog = [this](QFileDialog&) { return nextFile; };
    }

    void OpenOnScenario()
    {
        ASSERT_EQ(VsimTraceSetScenario(kScenario), 0u);
        VsimTraceSetPaced(0);
        Open(kSimLibrary);
        ASSERT_TRUE(PumpUntil([this] { return window->HexData->RowCount() >= kScenarioRows; }));
        window->HexData->FlushRows();
    }

    void ShowActive()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QStringList TopLevelTexts() const
    {
        QStringList texts;
        for (int i = 0; i < window->DecodeTree->topLevelItemCount(); ++i)
            texts << window->DecodeTree->topLevelItem(i)->text(0);
        return texts;
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> window;
    QString nextFile;
};

TEST_F(WindowStateTest, WithoutADeviceTheStateSaysSoAndItsButtonsAreOff)
{
    Open(Path("no-such-driver.so"));
    EXPECT_FALSE(window->btStop->isEnabled());
    EXPECT_FALSE(window->btL2Display->isEnabled());
    EXPECT_EQ(window->StatusText(), "no CAPI");
    window->Capi20L3Trace(0, "10:00:00,000: R: setup(05): 02 FF 03 08 01 05 05 ");
    window->HexData->FlushRows();
    EXPECT_EQ(window->StatusText(), "1 rows \u00B7 no CAPI \u00B7 1 calls");
    // Clicking a button that is off does nothing.
    window->btStop->click();
    EXPECT_FALSE(window->btStop->isChecked());
}

TEST_F(WindowStateTest, AStoppedTraceSaysTraceOffInTheHintAndTheStatus)
{
    Open(kSimLibrary);
    ASSERT_TRUE(window->Capi20->DeviceOpened());
    EXPECT_TRUE(window->btStop->isEnabled());
    EXPECT_TRUE(window->btL2Display->isEnabled());
    EXPECT_EQ(window->btStop->toolTip(), "Stop tracing");
    window->btStop->click();
    EXPECT_TRUE(window->btStop->toolTip().startsWith("trace off"));
    EXPECT_TRUE(window->StatusText().contains("trace off"));
    EXPECT_EQ(window->btStop->text(), "Stop"); // the caption stays
    window->btStop->click();
    EXPECT_EQ(window->btStop->toolTip(), "Stop tracing");
    EXPECT_FALSE(window->StatusText().contains("trace off"));
}

TEST_F(WindowStateTest, TheEmptyListSaysHowToOpenAFile)
{
    Open(Path("no-such-driver.so"));
    window->show();
    ASSERT_NE(window->lblEmptyHint, nullptr);
    EXPECT_EQ(window->lblEmptyHint->text(), "Drop a log or capture file here, or press Ctrl+O");
    EXPECT_TRUE(window->lblEmptyHint->isVisible());
    window->Capi20L3Trace(0, "t: R: m: 01 ");
    window->HexData->FlushRows();
    EXPECT_FALSE(window->lblEmptyHint->isVisible());
    window->btClear->click();
    EXPECT_TRUE(window->lblEmptyHint->isVisible());
}

TEST_F(WindowStateTest, LoadDialogOffersEveryFileProposesNoNameAndStartsInTheLastFolder)
{
    Open(Path("no-such-driver.so"));
    const auto open = window->CreateOpenDialog();
    const QStringList filters = open->nameFilters();
    EXPECT_EQ(filters.value(0), "All supported files (*.log *.pcap *.pcapng)");
    EXPECT_EQ(filters.value(1), "vessik.log (*.log)");
    EXPECT_EQ(filters.last(), "All files (*)");
    open->setOption(QFileDialog::DontUseNativeDialog);
    const auto* name = open->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->text().isEmpty());
    // The save dialog still proposes the log's name.
    const auto save = window->CreateSaveDialog();
    save->setOption(QFileDialog::DontUseNativeDialog);
    ASSERT_NE(save->findChild<QLineEdit*>("fileNameEdit"), nullptr);
    EXPECT_EQ(save->findChild<QLineEdit*>("fileNameEdit")->text(), "vessik.log");

    ASSERT_TRUE(QDir(dir.path()).mkpath("logs"));
    window->Capi20L3Trace(0, "t: R: m: 01 ");
    ASSERT_TRUE(window->SaveLog(Path("logs/trace.log")));
    const QString folder = QFileInfo(Path("logs")).absoluteFilePath();
    EXPECT_EQ(window->LastFolder(), folder);
    EXPECT_EQ(QFileInfo(window->CreateOpenDialog()->directory().absolutePath()).absoluteFilePath(), folder);
    EXPECT_EQ(QFileInfo(window->CreateSaveDialog()->directory().absolutePath()).absoluteFilePath(), folder);
}

TEST_F(WindowStateTest, TheCaptionNamesTheFileAndRecentFilesShowTheirPath)
{
    Open(Path("no-such-driver.so"));
    window->Capi20L3Trace(0, "t: R: m: 01 ");
    ASSERT_TRUE(window->SaveLog(Path("trace.log")));
    window->btClear->click();
    EXPECT_EQ(window->windowTitle(), "Vessik: no CAPI available");
    ASSERT_TRUE(window->LoadLog(Path("trace.log")));
    EXPECT_EQ(window->windowTitle(), "Vessik: no CAPI available \u2014 trace.log");
    // A file that could not be loaded names nothing.
    EXPECT_FALSE(window->LoadLog(Path("missing.log")));
    EXPECT_EQ(window->windowTitle(), "Vessik: no CAPI available \u2014 trace.log");

    emit window->SaveMenu->aboutToShow();
    EXPECT_TRUE(window->SaveMenu->toolTipsVisible());
    QStringList tips;
    for (QAction* action : window->SaveMenu->actions())
        if (!action->data().toString().isEmpty())
            tips << action->toolTip();
    EXPECT_EQ(tips, QStringList{QFileInfo(Path("trace.log")).absoluteFilePath()});
}

TEST_F(WindowStateTest, TheLastFolderIsRememberedAcrossWindows)
{
    TfrmMain::SetSettingsFile(Path("settings/Vessik.ini"));
    Open(Path("no-such-driver.so"));
    window->Capi20L3Trace(0, "t: R: m: 01 ");
    ASSERT_TRUE(window->SaveLog(Path("kept.log")));
    window->close();
    Open(Path("no-such-driver.so"));
    EXPECT_EQ(window->LastFolder(), QFileInfo(dir.path()).absoluteFilePath());
}

// A call picked in the Calls panel is a term of the filter bar, the status
// says "filtered", the tree does not show a row that is gone, and Escape or
// closing the panel brings every row back.
TEST_F(WindowStateTest, ACallPickedInThePanelIsOneVisibleFilter)
{
    OpenOnScenario();
    ShowActive();
    window->ShowCalls(true);
    window->CallsPanel->Refresh();
    window->HexData->SelectRow(4); // alerting of the network's call
    ASSERT_GT(TopLevelTexts().size(), 1);

    window->CallsPanel->SelectCall(0);
    EXPECT_TRUE(window->HexData->Filtered());
    EXPECT_EQ(window->HexData->ShownRowCount(), 7);
    EXPECT_FALSE(window->FilterBar->isHidden());
    EXPECT_TRUE(window->FilterBar->cbOneCall->isChecked());
    EXPECT_FALSE(window->FilterBar->Text().isEmpty());
    EXPECT_TRUE(window->FilterBar->IsExpression());
    EXPECT_TRUE(window->StatusText().contains("filtered"));
    EXPECT_EQ(TopLevelTexts(), QStringList{"row not shown"});
    EXPECT_TRUE(window->edtData->text().isEmpty());

    // The same expression typed by hand filters the same rows.
    const QString expression = window->FilterBar->Text();
    window->HexData->setFocus();
    QTest::keyClick(window->HexData, Qt::Key_Escape);
    EXPECT_FALSE(window->HexData->Filtered());
    EXPECT_TRUE(window->FilterBar->Text().isEmpty());
    EXPECT_FALSE(window->FilterBar->cbOneCall->isChecked());
    EXPECT_EQ(window->CallsPanel->SelectedCall(), 1); // the row's call, not picked
    EXPECT_FALSE(window->StatusText().contains("filtered"));
    EXPECT_EQ(window->HexData->SelectedRow(), 4); // back at the same row, decoded
    EXPECT_GT(TopLevelTexts().size(), 1);
    window->FilterBar->show();
    window->FilterBar->edtFilter->setText(expression);
    QTest::keyClick(window->FilterBar->edtFilter, Qt::Key_Return);
    EXPECT_EQ(window->HexData->ShownRowCount(), 7);
    QTest::keyClick(window->FilterBar, Qt::Key_Escape);
    EXPECT_FALSE(window->HexData->Filtered());

    // Closing the panel drops its pick.
    window->CallsPanel->SelectCall(1);
    EXPECT_EQ(window->HexData->ShownRowCount(), 3);
    window->CallsPanel->close();
    EXPECT_FALSE(window->HexData->Filtered());
    EXPECT_FALSE(window->FilterBar->cbOneCall->isChecked());
    EXPECT_TRUE(window->FilterBar->Text().isEmpty());

    // Unticking "This call" drops the panel's pick as well.
    window->ShowCalls(true);
    window->CallsPanel->SelectCall(1);
    ASSERT_TRUE(window->FilterBar->cbOneCall->isChecked());
    window->FilterBar->cbOneCall->setChecked(false);
    EXPECT_FALSE(window->HexData->Filtered());
    EXPECT_EQ(window->CallsPanel->SelectedCall(), 1);
    // The call shown, picked again, filters again.
    window->CallsPanel->SelectCall(1);
    EXPECT_EQ(window->HexData->ShownRowCount(), 3);
}

// Selecting a row shows its call in the Calls panel without narrowing the
// list; rows of no call leave the panel without a call.
TEST_F(WindowStateTest, TheSelectedRowsCallIsShownInThePanel)
{
    OpenOnScenario();
    window->show();
    window->ShowCalls(true);
    window->CallsPanel->Refresh();
    window->HexData->SelectRow(2);
    EXPECT_EQ(window->CallsPanel->SelectedCall(), 1);
    window->HexData->SelectRow(5);
    EXPECT_EQ(window->CallsPanel->SelectedCall(), 0);
    window->HexData->SelectRow(3); // the TEI request
    EXPECT_EQ(window->CallsPanel->SelectedCall(), -1);
    EXPECT_FALSE(window->HexData->Filtered());
    EXPECT_TRUE(window->FilterBar->isHidden());
}

// The other quick choices and words stand in the box too, and Escape on the
// list clears all of them at once.
TEST_F(WindowStateTest, EscapeOnTheListClearsEveryChoice)
{
    OpenOnScenario();
    ShowActive();
    window->HexData->SelectRow(6);
    window->ShowFilterBar();
    window->FilterBar->cbDirection->setCurrentIndex(1); // T only
    window->FilterBar->cbLayer3->setChecked(true);
    EXPECT_EQ(window->FilterBar->Text(), "trace.direction == \"T\" && q931");
    EXPECT_TRUE(window->StatusText().startsWith("5 / 11 rows \u00B7 filtered"));
    window->HexData->setFocus();
    QTest::keyClick(window->HexData, Qt::Key_Escape);
    EXPECT_FALSE(window->HexData->Filtered());
    EXPECT_TRUE(window->FilterBar->Text().isEmpty());
    EXPECT_FALSE(window->FilterBar->cbLayer3->isChecked());
    EXPECT_EQ(window->HexData->SelectedRow(), 6);
}

TEST_F(WindowStateTest, ExtraWidthGoesToTheListAndItsDataColumn)
{
    Open(Path("no-such-driver.so"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QList<int> before = window->Splitter1->sizes();
    const int dataBefore = window->HexData->columnWidth(3);
    window->resize(window->width() + 400, window->height());
    ASSERT_TRUE(PumpUntil([&] { return window->Splitter1->sizes() != before; }));
    const QList<int> after = window->Splitter1->sizes();
    EXPECT_EQ(after[0] - before[0], 400 - (after[1] - before[1]));
    EXPECT_EQ(after[1], before[1]); // the tree keeps its width
    ASSERT_TRUE(PumpUntil([&] { return window->HexData->columnWidth(3) > dataBefore; }));
    // Data reaches the edge.
    EXPECT_EQ(window->HexData->header()->length(), window->HexData->viewport()->width());
}

TEST_F(WindowStateTest, TheCallsPanelShowsAllItsColumnsAtItsFirstWidth)
{
    OpenOnScenario();
    window->resize(1200, 600);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->ShowCalls(true);
    QTreeView* calls = window->CallsPanel->lvCalls;
    ASSERT_TRUE(PumpUntil([&] { return calls->isVisible() && calls->viewport()->width() > 0; }));
    PumpFor(50);
    const QHeaderView* header = calls->header();
    // The last column starts inside the list and shows its caption whole.
    const int cause = header->count() - 1;
    EXPECT_LE(header->sectionPosition(cause) + header->fontMetrics().horizontalAdvance("16:Normal call clearing"),
              calls->viewport()->width());
}

} // namespace
