// The window as an analysis tool: filter, find, calls and their ladder, copy
// texts, remembered layout, the live list and text rows.

#include "AppTestSupport.h"
#include "CallsPanel.h"
#include "FilterBar.h"
#include "LadderView.h"
#include "ListGrid.h"
#include "MainWindow.h"
#include "SearchBar.h"
#include "SimSteering.h"
#include "TFCapi20.h"
#include "TraceSteering.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {


// Drives a whole main window as an analysis tool, either on the simulated CAPI driver playing a
// scripted trace or on trace lines fed straight in. Each test starts from a reset simulator and
// trace with no settings file chosen, opens the window and lets rows arrive. It flushes the rows
// before reading the list grid, which keeps stored rows and a shown subset; ShownTexts maps each
// shown position back to its stored row. The file dialog is replaced by a hook that records the
// dialog's title and answers with a chosen path, so buttons that ask for files run without a
// person.
QStringList ShownTexts(const TListGrid& grid, int column)
{
    QStringList texts;
    for (qsizetype shown = 0; shown < grid.ShownRowCount(); ++shown)
        texts << grid.Text(grid.StoredRowOf(shown), column);
    return texts;
}

// Owns one main window per test, a temporary folder for every file a test writes, and what the
// replaced file dialog has seen and will answer.
class AnalysisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Simulator and trace are reset so that a scenario set by an earlier test does not play
        // into this one; the settings file choice is cleared so the window starts as designed.
        VsimReset();
        VsimTraceReset();
        ASSERT_TRUE(dir.isValid());
        TfrmMain::SetSettingsFile({});
    }

    void TearDown() override
    {
        // The window is destroyed first, while the simulator state it ran on is still in place;
        // the settings file choice is cleared again because a test may have pointed it into its
        // own temporary folder.
        window.reset();
        TfrmMain::SetSettingsFile({});
        VsimTraceReset();
        VsimReset();
    }

    void Open(const QString& driver = kSimLibrary)
    {
        // The default is the simulator library; a path to a library that does not exist gives a
        // window without a device, whose status later reads "no CAPI", so only fed lines make
        // rows.
        window = std::make_unique<TfrmMain>(driver);
        // Each dialog the window would run is recorded by title and answered with nextFile,
        // without being shown.
        window->RunFileDialog = [this](QFileDialog& dialog) {
            dialogTitles << dialog.windowTitle();
            return nextFile;
        };
    }

    // The scripted trace, played as fast as the window answers.
    void OpenOnScenario()
    {
        // Set before Open so that the window's driver plays this scenario from its first row.
        ASSERT_EQ(VsimTraceSetScenario(kScenario), 0u);
        VsimTraceSetPaced(0);
        Open();
        // Rows come through the event loop, so it is pumped until every scenario row is counted;
        // FlushRows then pushes rows still held back into the list before the test reads it.
        ASSERT_TRUE(PumpUntil([this] { return window->HexData->RowCount() >= kScenarioRows; }));
        window->HexData->FlushRows();
    }

    // Rows without a controller, as trace lines.
    void Trace(const QStringList& lines)
    {
        // Each line goes through the window's trace handler on controller 0, the same path as
        // traced rows, and the list is flushed once after all of them.
        for (const QString& line : lines)
            window->Capi20L3Trace(0, line);
        window->HexData->FlushRows();
    }

    // Shown and active, so that its shortcuts work.
    void ShowActive()
    {
        window->show();
        window->activateWindow();
        // Shortcuts sent by QTest only reach an active window, so the test stops here if
        // activation does not come.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Every file a test writes lands inside the temporary folder, which goes with the fixture.
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> window;
    // Titles of the file dialogs the window asked to run, in order.
    QStringList dialogTitles;
    // Path the dialog hook answers with; a test sets it before triggering anything that asks for a
    // file.
    QString nextFile;
};

TEST_F(AnalysisTest, CallsFromAScriptedTrace)
{
    // The scenario holds two calls: the user's outgoing call on reference 1, cleared normally with
    // cause 16, and the network's incoming call, answered with cause 17 and never released.
    OpenOnScenario();
    const std::vector<TCall>& calls = window->Calls().Calls();
    ASSERT_EQ(calls.size(), 2u);

    const TCall& mine = calls[0];
    EXPECT_EQ(mine.CallReference, 1u);
    EXPECT_TRUE(mine.ChosenByUser);
    EXPECT_EQ(mine.SetupDirection, QChar(u'T'));
    EXPECT_EQ(mine.Calling, "456");
    EXPECT_EQ(mine.Called, "123");
    EXPECT_EQ(mine.Cause, "16:Normal call clearing");
    EXPECT_TRUE(mine.Released);
    // Indices are stored rows; the network's call holds rows 2, 4 and 7, and row 3 belongs to no
    // call, which the filter bar test relies on.
    EXPECT_EQ(mine.Rows, (std::vector<qsizetype>{0, 1, 5, 6, 8, 9, 10}));
    // Start is the time text of the call's first row, taken from column 0.
    EXPECT_EQ(mine.Start, window->HexData->Text(0, 0));
    EXPECT_GE(mine.DurationMs(), 0);

    const TCall& theirs = calls[1];
    // The network sent this SETUP (direction R), so the call is not counted as chosen by the user.
    EXPECT_FALSE(theirs.ChosenByUser);
    EXPECT_EQ(theirs.SetupDirection, QChar(u'R'));
    EXPECT_EQ(theirs.Called, "789");
    EXPECT_TRUE(theirs.Cause.startsWith("17:"));
    EXPECT_FALSE(theirs.Released);
    EXPECT_EQ(theirs.Rows, (std::vector<qsizetype>{2, 4, 7}));

    // The panel lists them; picking one filters the list to its rows and
    // draws its ladder.
    EXPECT_TRUE(window->CallsPanel->isHidden()); // off by default
    window->actCalls->trigger();
    EXPECT_FALSE(window->CallsPanel->isHidden());
    window->CallsPanel->Refresh();
    QAbstractItemModel* model = window->CallsPanel->lvCalls->model();
    ASSERT_EQ(model->rowCount(), 2);
    // Column 0 shows the call reference as two digits, column 1 the setup direction, columns 2 and
    // 3 the calling and called numbers, and column 6 the cause.
    EXPECT_EQ(model->index(0, 0).data().toString(), "01");
    EXPECT_EQ(model->index(0, 1).data().toString(), "T");
    EXPECT_EQ(model->index(0, 2).data().toString(), "456");
    EXPECT_EQ(model->index(0, 3).data().toString(), "123");
    EXPECT_EQ(model->index(0, 6).data().toString(), "16:Normal call clearing");
    EXPECT_EQ(model->index(1, 1).data().toString(), "R");

    // Picking the network's call filters the list to its three rows: the network's SETUP, the
    // user's ALERTING and the network's DISCONNECT.
    window->CallsPanel->SelectCall(1);
    EXPECT_EQ(window->EmphasisedCall(), 1);
    EXPECT_EQ(window->HexData->ShownRowCount(), 3);
    EXPECT_EQ(ShownTexts(*window->HexData, 1), (QStringList{"R", "T", "R"}));

    window->CallsPanel->SelectCall(0);
    const TLadderView& ladder = *window->CallsPanel->Ladder;
    // Picking the user's call draws one arrow per row of the call, seven in all.
    ASSERT_EQ(ladder.Messages().size(), 7u);
    // FromUser is true for messages the user side sent, direction T, and each label is the bare
    // message name without its reference.
    const std::pair<bool, const char*> expected[] = {
        {true, "setup"},   {false, "call proceeding"}, {false, "connect"}, {true, "connect acknowledge"},
        {true, "disconnect"}, {false, "release"},      {true, "release complete"}};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(ladder.Messages()[i].FromUser, expected[i].first) << i;
        EXPECT_EQ(ladder.Messages()[i].Label, expected[i].second) << i;
        // Each arrow carries the time text of its row, in the order of the call's rows.
        EXPECT_EQ(ladder.Messages()[i].Time, window->HexData->Text(mine.Rows[i], 0));
    }
    EXPECT_TRUE(ladder.Title().contains("456"));

    const QString png = Path("ladder.png");
    const QString svg = Path("ladder.svg");
    // Both exports are checked through their files: the PNG has the picture's own size, and the
    // SVG holds the side names and message labels as text.
    ASSERT_TRUE(ladder.SavePng(png));
    ASSERT_TRUE(ladder.SaveSvg(svg));
    const QImage image(png);
    EXPECT_EQ(image.size(), ladder.PictureSize());
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray picture = file.readAll();
    for (const char* text : {"<svg", "user", "network", "setup", "release complete"})
        EXPECT_TRUE(picture.contains(text)) << text;

    // The export buttons ask for a file.
    nextFile = Path("asked.svg");
    // The button runs the file dialog, whose hook answers with nextFile, so the file existing
    // proves the export went to the path that was asked for.
    window->CallsPanel->btSaveSvg->click();
    EXPECT_TRUE(QFile::exists(nextFile));

    // No call picked: every row again.
    window->CallsPanel->SelectCall(-1);
    EXPECT_EQ(window->HexData->ShownRowCount(), kScenarioRows);
}

TEST_F(AnalysisTest, CallsGrowAsRowsArriveAndGoWithClear)
{
    // Without a device, calls are built only from the lines fed in, as each row arrives.
    Open(Path("no-such-driver.so"));
    window->ShowCalls(true);
    Trace({"10:00:00,000: T: setup(05): 00 01 00 00 08 01 05 05 70 02 81 31"});
    window->CallsPanel->Refresh();
    ASSERT_EQ(window->Calls().Calls().size(), 1u);
    EXPECT_EQ(window->Calls().Calls()[0].Called, "1");
    // Digits sent later in INFORMATION belong to the same call.
    Trace({"10:00:01,500: T: information(05): 00 01 00 00 08 01 05 7B 70 02 81 32"});
    // The second digit is appended to the called number, giving "12", and the duration runs from
    // the SETUP's time to the latest row's: 10:00:00,000 to 10:00:01,500 is 1500 ms.
    EXPECT_EQ(window->Calls().Calls()[0].Called, "12");
    EXPECT_EQ(window->Calls().Calls()[0].DurationMs(), 1500);
    window->CallsPanel->SelectCall(0);
    EXPECT_EQ(window->CallsPanel->Ladder->Messages().size(), 2u);
    // While a call is picked, a new row of it joins both the ladder and the filtered list after
    // Refresh: three messages and three shown rows.
    Trace({"10:00:02,000: R: release complete(05): 02 01 00 00 08 01 85 5A"});
    window->CallsPanel->Refresh();
    EXPECT_EQ(window->CallsPanel->Ladder->Messages().size(), 3u);
    EXPECT_EQ(window->HexData->ShownRowCount(), 3);

    // Clear empties the calls, the panel's list and the ladder, and lifts the call's filter.
    window->btClear->click();
    window->CallsPanel->Refresh();
    EXPECT_TRUE(window->Calls().Calls().empty());
    EXPECT_EQ(window->CallsPanel->lvCalls->model()->rowCount(), 0);
    EXPECT_TRUE(window->CallsPanel->Ladder->Messages().empty());
    EXPECT_FALSE(window->HexData->Filtered());
}

TEST_F(AnalysisTest, FilterBarNarrowsTheListAndKeepsTheRow)
{
    OpenOnScenario();
    EXPECT_TRUE(window->FilterBar->isHidden()); // as designed until asked for
    ShowActive();
    // Ctrl+L opens the hidden filter bar and puts the focus in its box.
    QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_FALSE(window->FilterBar->isHidden());
    EXPECT_TRUE(window->FilterBar->edtFilter->hasFocus());

    // Row 5 is the CONNECT of the user's call, chosen to show that the selection outlives a filter
    // that keeps its row.
    window->HexData->SelectRow(5); // connect
    QTest::keyClicks(window->FilterBar->edtFilter, "CONNECT");
    EXPECT_EQ(window->HexData->ShownRowCount(), kScenarioRows); // not before the pause
    ASSERT_TRUE(PumpUntil([this] { return window->HexData->Filtered(); }));
    // Matching is by substring and ignores case, so CONNECT matches both DISCONNECT rows as well
    // as the connect rows.
    EXPECT_EQ(ShownTexts(*window->HexData, 2),
              (QStringList{"connect(01)", "connect acknowledge(01)", "disconnect(01)", "disconnect(01)"}));
    EXPECT_EQ(window->HexData->SelectedRow(), 5);
    // The status gives shown of stored rows, the filter state, the trace state and the call count;
    // the status label shows exactly this text.
    EXPECT_EQ(window->StatusText(), QStringLiteral("4 / 11 rows \u00B7 filtered \u00B7 trace on \u00B7 2 calls"));
    EXPECT_EQ(window->findChild<QLabel*>("lblStatus")->text(), window->StatusText());

    // Data is matched too: the cause octets of the busy DISCONNECT.
    window->FilterBar->edtFilter->setText("80 91");
    // Return applies the box at once, without waiting for the typing pause.
    QTest::keyClick(window->FilterBar->edtFilter, Qt::Key_Return);
    EXPECT_EQ(ShownTexts(*window->HexData, 2), (QStringList{"disconnect(01)"}));
    EXPECT_EQ(window->HexData->SelectedRow(), -1); // row 5 is gone

    window->FilterBar->edtFilter->clear();
    QTest::keyClick(window->FilterBar->edtFilter, Qt::Key_Return);
    // Index 2 keeps only R rows and index 1 only T rows; 5 R rows and 6 T rows make up the 11.
    window->FilterBar->cbDirection->setCurrentIndex(2); // R only
    EXPECT_EQ(window->HexData->ShownRowCount(), 5);
    window->FilterBar->cbDirection->setCurrentIndex(1); // T only
    EXPECT_EQ(window->HexData->ShownRowCount(), 6);
    window->FilterBar->cbLayer3->setChecked(true);
    EXPECT_EQ(window->HexData->ShownRowCount(), 5); // not the TEI request
    // Back to both directions before the call choice, so only the call decides what shows.
    window->FilterBar->cbDirection->setCurrentIndex(0);

    // "This call": the call of the selected row.
    window->HexData->SelectRow(4); // alerting of the network's call
    window->FilterBar->cbOneCall->setChecked(true);
    // Only the network's call is left, rows 2, 4 and 7, and the selected row 4 stays selected.
    EXPECT_EQ(ShownTexts(*window->HexData, 2), (QStringList{"setup(01)", "alerting(01)", "disconnect(01)"}));
    EXPECT_EQ(window->HexData->SelectedRow(), 4);

    // Clearing brings every row back at the same row.
    QTest::keyClick(window->FilterBar, Qt::Key_Escape);
    EXPECT_TRUE(window->FilterBar->isHidden());
    EXPECT_FALSE(window->HexData->Filtered());
    EXPECT_EQ(window->HexData->ShownRowCount(), kScenarioRows);
    EXPECT_EQ(window->HexData->SelectedRow(), 4);
    EXPECT_EQ(window->StatusText(), QStringLiteral("11 rows \u00B7 trace on \u00B7 2 calls"));

    // A row of no call cannot stand for one.
    window->HexData->SelectRow(3);
    window->FilterBar->cbOneCall->setChecked(true);
    EXPECT_FALSE(window->FilterBar->cbOneCall->isChecked());
    EXPECT_FALSE(window->HexData->Filtered());
}

// The box's background: green for a valid expression, red for a bad one,
// untouched for words to look for.
QColor BoxColour(const TFilterBar& bar)
{
    return bar.edtFilter->palette().color(QPalette::Base);
}

TEST_F(AnalysisTest, FilterBoxTakesExpressionsAndShowsWhetherTheyAreValid)
{
    OpenOnScenario();
    window->ShowFilterBar();
    TFilterBar& bar = *window->FilterBar;
    // The box's own colour, taken before anything is typed, to compare with once plain words are
    // in it.
    const QColor plain = BoxColour(bar);

    // Typed: the colour follows at once, the rows after the pause.
    QTest::keyClicks(bar.edtFilter, "q931.message_type == 0x45");
    EXPECT_EQ(BoxColour(bar), QColor(0xAF, 0xFF, 0xAF));
    EXPECT_FALSE(window->HexData->Filtered());
    ASSERT_TRUE(PumpUntil([this] { return window->HexData->Filtered(); }));
    // Only the two DISCONNECT rows carry this message type.
    EXPECT_EQ(ShownTexts(*window->HexData, 2), (QStringList{"disconnect(01)", "disconnect(01)"}));

    // A bad one: red, its reason in the tip and the status bar, nothing filtered.
    bar.edtFilter->setText("q931.message_type ==");
    QTest::keyClick(bar.edtFilter, Qt::Key_Return);
    EXPECT_EQ(BoxColour(bar), QColor(0xFF, 0xAF, 0xAF));
    // Columns count from 1: "q931.message_type" fills columns 1 to 17 and "==" starts at column
    // 19, so the error points at the operator whose value is missing.
    EXPECT_EQ(bar.edtFilter->toolTip(), "expected a value after '==' at column 19");
    EXPECT_EQ(window->statusBar()->currentMessage(), "expected a value after '==' at column 19");
    EXPECT_FALSE(window->HexData->Filtered());
    // A misspelt field is reported at its column along with the nearest known field name.
    bar.edtFilter->setText("q931.message_typ == 5");
    QTest::keyClick(bar.edtFilter, Qt::Key_Return);
    EXPECT_TRUE(bar.edtFilter->toolTip().startsWith("unknown field 'q931.message_typ' at column 1; did you mean "
                                                    "'q931.message_type'"))
        << bar.edtFilter->toolTip().toStdString();

    // Words stay a text search, in the box's own colours.
    bar.edtFilter->setText("connect");
    QTest::keyClick(bar.edtFilter, Qt::Key_Return);
    EXPECT_EQ(BoxColour(bar), plain);
    EXPECT_EQ(window->HexData->ShownRowCount(), 4);
    EXPECT_TRUE(bar.edtFilter->toolTip().startsWith("Rows whose Message or Data holds this text"));
}

TEST_F(AnalysisTest, QuickChoicesStandInTheBoxAsExpressions)
{
    OpenOnScenario();
    window->ShowFilterBar();
    TFilterBar& bar = *window->FilterBar;

    bar.cbDirection->setCurrentIndex(1);
    // A quick choice writes its own expression into the box, so the box always shows the whole
    // filter.
    EXPECT_EQ(bar.Text(), "trace.direction == \"T\"");
    EXPECT_EQ(window->HexData->ShownRowCount(), 6);
    bar.cbLayer3->setChecked(true);
    // Choices are joined with && in the order they were set: direction first, then layer 3.
    EXPECT_EQ(bar.Text(), "trace.direction == \"T\" && q931");
    EXPECT_EQ(window->HexData->ShownRowCount(), 5);
    bar.cbDirection->setCurrentIndex(2);
    // Changing the direction moves its term to the end, after q931.
    EXPECT_EQ(bar.Text(), "q931 && trace.direction == \"R\"");
    bar.cbDirection->setCurrentIndex(0);
    EXPECT_EQ(bar.Text(), "q931");

    // This call: the network's call on reference 1, sent with the flag set.
    window->HexData->SelectRow(4);
    bar.cbOneCall->setChecked(true);
    // The call's term keeps its reference, the flag as each side sends it and rows from the call's
    // first row on; the call is still open, so no upper bound on trace.number is added.
    EXPECT_EQ(bar.Text().toStdString(),
              "q931 && (q931.call_ref == 01 && (trace.direction == \"R\" && q931.call_ref_flag == 0"
              " || trace.direction == \"T\" && q931.call_ref_flag == 1) && trace.number >= 3)"); // still open
    EXPECT_EQ(BoxColour(bar), QColor(0xAF, 0xFF, 0xAF));
    EXPECT_EQ(ShownTexts(*window->HexData, 2), (QStringList{"setup(01)", "alerting(01)", "disconnect(01)"}));
    bar.cbLayer3->setChecked(false);
    // Without layer 3, the call's term stands alone in its own parentheses.
    EXPECT_TRUE(bar.Text().startsWith("(q931.call_ref == 01"));
    bar.cbOneCall->setChecked(false);
    EXPECT_EQ(bar.Text(), "");
    EXPECT_FALSE(window->HexData->Filtered());

    // What the user writes moves the choices; words give way to a choice.
    QTest::keyClicks(bar.edtFilter, "trace.direction == \"R\"");
    // Typing an expression the direction box can show moves the box to it; deleting the closing
    // quote breaks the expression and the box goes back to both directions.
    EXPECT_EQ(bar.cbDirection->currentIndex(), 2);
    QTest::keyClick(bar.edtFilter, Qt::Key_Backspace);
    EXPECT_EQ(bar.cbDirection->currentIndex(), 0);
    bar.edtFilter->setText("alerting");
    // A ticked choice replaces plain words rather than joining them.
    bar.cbLayer3->setChecked(true);
    EXPECT_EQ(bar.Text(), "q931");
    // An expression of alternatives is kept whole when a choice joins it.
    bar.cbLayer3->setChecked(false);
    bar.edtFilter->setText("lapd.sapi == 0 || trace.number == 1");
    bar.cbDirection->setCurrentIndex(1);
    // The || expression is wrapped in parentheses before && is added, so the new term applies to
    // both alternatives.
    EXPECT_EQ(bar.Text(), "(lapd.sapi == 0 || trace.number == 1) && trace.direction == \"T\"");

    // Escape clears all of it.
    bar.cbLayer3->setChecked(true);
    QTest::keyClick(&bar, Qt::Key_Escape);
    EXPECT_EQ(bar.Text(), "");
    EXPECT_EQ(bar.cbDirection->currentIndex(), 0);
    EXPECT_FALSE(bar.cbLayer3->isChecked());
    EXPECT_FALSE(window->HexData->Filtered());

    // Clearing the rows takes the call's expression out of the box.
    window->ShowFilterBar();
    window->HexData->SelectRow(4);
    bar.cbOneCall->setChecked(true);
    ASSERT_TRUE(window->HexData->Filtered());
    // Clearing the rows also unticks "this call" and empties the box, since the call it named is
    // gone.
    window->btClearClick();
    EXPECT_FALSE(bar.cbOneCall->isChecked());
    EXPECT_EQ(bar.Text(), "");
    EXPECT_FALSE(window->HexData->Filtered());
}

TEST_F(AnalysisTest, SearchFindsRowsByTheirDecodeAndMarksTheNode)
{
    OpenOnScenario();
    ShowActive();
    // The standard Find shortcut opens the search bar.
    QTest::keySequence(window.get(), QKeySequence::Find);
    EXPECT_FALSE(window->SearchBar->isHidden());
    // "789" is only in the decode of the network's SETUP (called number).
    window->SearchBar->edtSearch->setText("789");
    QTest::keyClick(window->SearchBar->edtSearch, Qt::Key_Return);
    // Return selects the first shown row whose decode holds the text, then selects its matching
    // node, gives it a background and opens its parent.
    ASSERT_EQ(window->HexData->SelectedRow(), 2);
    QTreeWidgetItem* node = window->DecodeTree->currentItem();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->text(0).contains("789"));
    EXPECT_NE(node->background(0).style(), Qt::NoBrush);
    EXPECT_TRUE(node->parent() == nullptr || node->parent()->isExpanded());
    // Alone: F3 comes back to it.
    EXPECT_TRUE(window->FindNext());
    EXPECT_EQ(window->HexData->SelectedRow(), 2);

    // Message texts, forwards and backwards, wrapping round.
    window->SearchBar->edtSearch->setText("DISCONNECT");
    window->HexData->SelectRow(0);
    QTest::keyClick(window.get(), Qt::Key_F3);
    EXPECT_EQ(window->HexData->SelectedRow(), 7);
    QTest::keyClick(window.get(), Qt::Key_F3);
    EXPECT_EQ(window->HexData->SelectedRow(), 8);
    QTest::keyClick(window.get(), Qt::Key_F3);
    EXPECT_EQ(window->HexData->SelectedRow(), 7);
    QTest::keyClick(window.get(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(window->HexData->SelectedRow(), 8);

    // Only rows that show are searched.
    window->FilterBar->cbDirection->setCurrentIndex(2); // R only
    // With only R rows shown, row 0, a T row, cannot be selected, so nothing is selected and the
    // search starts from the top.
    window->HexData->SelectRow(0);
    EXPECT_EQ(window->HexData->SelectedRow(), -1);
    EXPECT_TRUE(window->FindNext());
    // Of the two DISCONNECT rows only row 7 is an R row, so each search lands on it again.
    EXPECT_EQ(window->HexData->SelectedRow(), 7);
    EXPECT_TRUE(window->FindNext());
    EXPECT_EQ(window->HexData->SelectedRow(), 7);

    window->SearchBar->edtSearch->setText("no such text");
    // A miss returns false, keeps the selection where it was and says so in the bar.
    EXPECT_FALSE(window->FindNext());
    EXPECT_EQ(window->SearchBar->lblResult->text(), "not found");
}

TEST_F(AnalysisTest, CopyTextsAreLogLinesAndTheCommandLinesDecode)
{
    // A controller that traces nothing: Layer 2 is offered only with one.
    ASSERT_EQ(VsimTraceSetScenario(""), 0u);
    Open();
    Trace({"10:15:02,114: R: setup(05): 02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89 ",
           "10:15:02,200: T: alerting(05): 00 01 00 00 08 01 85 01 "});
    ShowActive();
    window->HexData->SelectRow(0);
    // A copied row is a log line: fields separated by semicolons, data without its trailing space,
    // and a CRLF ending.
    EXPECT_EQ(window->SelectedRowsText(),
              "10:15:02,114;R;setup(05);02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89\r\n");
    window->HexData->setFocus();
    QTest::keySequence(window->HexData, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), window->SelectedRowsText());
    // ShownRowsText takes every shown row, here both, in list order.
    EXPECT_EQ(window->ShownRowsText(), window->SelectedRowsText()
                                           + "10:15:02,200;T;alerting(05);00 01 00 00 08 01 85 01\r\n");

    // The decode as `vessik-cli decode` prints the frame.
    const QString decode = window->DecodeText();
    // Layer 2 gets its three octets and then Layer 3 its octets and fields; each hex line keeps a
    // trailing space.
    EXPECT_TRUE(decode.startsWith("setup(05)\nLayer 2 (Q.921)\n  02 FF 03 \n  Command/Response: 0x01\n"));
    EXPECT_TRUE(decode.contains("\nLayer 3 (Q.931)\n  08 01 05 05 04 03 80 90 A3 18 01 89 \n"
                                "  Protocoldiscriminator: 0x08 (Q.931)\n  Message type: setup\n  CRV: 5\n"
                                "  IE: bearer capability\n"));
    EXPECT_TRUE(decode.endsWith("\n"));
    window->btL2Display->click();
    // With the Layer 2 display on, the first line starts with the frame's Layer 2 type before the
    // message.
    EXPECT_TRUE(window->DecodeText().startsWith("UI(7F), setup(05)\n"));

    // A node, and a node with its children, indented from the node.
    QTreeWidgetItem* layer3 = window->DecodeTree->topLevelItem(1);
    ASSERT_NE(layer3, nullptr);
    // With false only the node's own text is given; with true its children follow, indented two
    // spaces per level.
    EXPECT_EQ(TfrmMain::NodeText(layer3, false), "Layer 3 (Q.931)");
    const QString subtree = TfrmMain::NodeText(layer3, true);
    EXPECT_TRUE(subtree.startsWith("Layer 3 (Q.931)\n  08 01 05 05 "));
    EXPECT_TRUE(subtree.contains("\n  IE: channel\n    "));
    // Child 2 of Layer 3 is the message type node, after the octets and the protocol
    // discriminator; copying in the tree copies that node alone.
    window->DecodeTree->setCurrentItem(layer3->child(2));
    window->DecodeTree->setFocus();
    QTest::keySequence(window->DecodeTree, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), "Message type: setup");
}

TEST_F(AnalysisTest, KorvanTextRowsShowTheirText)
{
    Open(Path("no-such-driver.so"));
    // The middle line has no time or direction, so it becomes a text row; its CRLF splits it into
    // two decode lines.
    Trace({"10:00:00,000: R: SIP/2.0 200 OK", "Via: SIP/2.0/UDP host: 5060\r\nContent-Length: 0",
           "10:00:01,000: T: setup(05): 02 FF 03 08 01 05 05 "});
    ASSERT_EQ(window->HexData->RowCount(), 3);
    window->HexData->SelectRow(0);
    // A text row has no octets, so its decode is its lines and the data box shows its text.
    EXPECT_EQ(window->DecodeTree->topLevelItemCount(), 1);
    EXPECT_EQ(window->DecodeTree->topLevelItem(0)->text(0), "SIP/2.0 200 OK");
    EXPECT_EQ(window->edtData->text(), "SIP/2.0 200 OK");
    window->HexData->SelectRow(1);
    ASSERT_EQ(window->DecodeTree->topLevelItemCount(), 2);
    EXPECT_EQ(window->DecodeTree->topLevelItem(0)->text(0), "Via: SIP/2.0/UDP host: 5060");
    EXPECT_EQ(window->DecodeTree->topLevelItem(1)->text(0), "Content-Length: 0");
    EXPECT_EQ(window->DecodeText(), "Via: SIP/2.0/UDP host: 5060\nContent-Length: 0\n");
    window->HexData->SelectRow(2);
    EXPECT_EQ(window->DecodeTree->topLevelItem(0)->text(0), "Layer 2 (Q.921)");
    // Only the framed row makes a call; the text rows make none.
    EXPECT_TRUE(window->Calls().Calls().size() == 1u);
}

TEST_F(AnalysisTest, SelectedRowIsNotScrolledAwayUntilEnd)
{
    Open(Path("no-such-driver.so"));
    ShowActive();
    QStringList lines;
    // Two hundred SETUP rows whose times differ only in the millisecond field, 000 to 199.
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("10:00:00,%1: R: setup(05): 02 FF 03 08 01 05 05 ").arg(i, 3, 10, QLatin1Char('0'));
    Trace(lines);
    window->HexData->scrollToBottom();
    QScrollBar* bar = window->HexData->verticalScrollBar();
    // The list must reach its end first, so that holding a position can be told apart from
    // following.
    ASSERT_TRUE(PumpUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    // The user picks a row near the end: new rows do not move it.
    window->HexData->SelectRow(195);
    const int held = bar->value();
    Trace(lines);
    PumpFor(100);
    EXPECT_EQ(bar->value(), held);
    EXPECT_FALSE(window->FollowsRows());
    // End goes back to the newest row, and the list follows again.
    window->HexData->setFocus();
    QTest::keyClick(window->HexData, Qt::Key_End);
    // End selects the newest of the 400 rows, row 399, and the list follows new rows again.
    EXPECT_EQ(window->HexData->SelectedRow(), 399);
    Trace(lines);
    ASSERT_TRUE(PumpUntil([&] { return bar->value() == bar->maximum(); }));
    EXPECT_TRUE(window->FollowsRows());
    // Without a device (WindowStateTest has the trace switched off).
    EXPECT_EQ(window->StatusText(), QStringLiteral("600 rows \u00B7 no CAPI \u00B7 600 calls"));
}

TEST_F(AnalysisTest, LayoutIsRememberedAcrossWindows)
{
    // The settings file sits in a subfolder that does not exist yet; it must be there after the
    // window closes.
    const QString settings = Path("settings/Vessik.ini");
    TfrmMain::SetSettingsFile(settings);
    ASSERT_EQ(VsimTraceSetScenario(""), 0u); // a controller that traces nothing
    Open();
    // A first start: as designed.
    EXPECT_EQ(window->size(), QSize(680, 442));
    EXPECT_TRUE(window->FilterBar->isHidden());
    EXPECT_TRUE(window->CallsPanel->isHidden());
    EXPECT_FALSE(window->btL2Display->isChecked());
    EXPECT_TRUE(window->StatusText().isEmpty());
    EXPECT_TRUE(window->RecentFiles().isEmpty());

    window->show();
    window->resize(900, 600);
    window->Splitter1->setSizes({500, 400});
    window->HexData->header()->resizeSection(2, 222);
    window->btL2Display->click();
    window->ShowFilterBar();
    window->ShowCalls(true);
    const QString log = Path("one.log");
    Trace({"10:00:00,000: R: setup(05): 02 FF 03 08 01 05 05 "});
    // Saving a log adds it to the recent files.
    ASSERT_TRUE(window->SaveLog(log));
    PumpFor(50);
    // The sizes are read back after showing and pumping, since the splitter can settle on other
    // sizes than those asked for.
    const QList<int> sizes = window->Splitter1->sizes();
    window->close();
    window.reset();
    ASSERT_TRUE(QFile::exists(settings));

    // The second window has no device, so it plays no trace, yet its size, splitter, column width,
    // toggles, bars and recent files all come from the file.
    Open(Path("no-such-driver.so"));
    window->show();
    PumpFor(50);
    EXPECT_EQ(window->size(), QSize(900, 600));
    EXPECT_EQ(window->Splitter1->sizes(), sizes);
    EXPECT_EQ(window->HexData->columnWidth(2), 222);
    EXPECT_TRUE(window->btL2Display->isChecked());
    EXPECT_FALSE(window->FilterBar->isHidden());
    EXPECT_FALSE(window->CallsPanel->isHidden());
    // Recent files are remembered by absolute path.
    EXPECT_EQ(window->RecentFiles(), QStringList{QFileInfo(log).absoluteFilePath()});

    // The Save button's menu offers Load, a recording, and the file again.
    ASSERT_EQ(window->btSave->menu(), window->SaveMenu);
    EXPECT_EQ(window->btSave->popupMode(), QToolButton::DelayedPopup);
    QStringList entries;
    for (QAction* action : window->SaveMenu->actions())
        if (!action->isSeparator())
            entries << action->text();
    // Separators are left out: Load with its shortcut, Open recording, and the recent file by its
    // name.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Load\u2026\tCtrl+O"), QStringLiteral("Open recording\u2026"),
                                    "one.log"}));
    // Triggering the recent entry loads that log, with its one row.
    window->SaveMenu->actions().last()->trigger();
    EXPECT_EQ(window->HexData->RowCount(), 1);
    nextFile = log;
    window->actLoad->trigger();
    // Load runs the file dialog, which the hook records by its title.
    EXPECT_EQ(dialogTitles, QStringList{"Load Vessik log"});
}

// A million rows: filtering and finding answer for every row (their speed
// is the benchmark's to measure).
TEST_F(AnalysisTest, AMillionRowsFilterAndSearch)
{
    constexpr int kRows = 1000000;
    Open(Path("no-such-driver.so"));
    const QString setup = QStringLiteral("00 01 00 00 08 01 05 05 70 04 81 31 32 33 ");
    const QString alerting = QStringLiteral("02 01 00 00 08 01 85 01 ");
    // Even rows are T SETUPs and odd rows R ALERTINGs, so half of them match "Alerting"; one
    // DISCONNECT row follows at index kRows.
    for (int row = 0; row < kRows; ++row) {
        const bool even = row % 2 == 0;
        const QStringView texts[] = {u"10:00:00,000", even ? u"T" : u"R", even ? u"setup(05)" : u"alerting(05)",
                                     even ? QStringView(setup) : QStringView(alerting)};
        window->HexData->AppendRow(std::span<const QStringView>(texts));
    }
    window->HexData->AppendRow(QStringList{"10:00:01,000", "R", "disconnect(05)", "02 01 00 00 08 01 85 45 "});
    window->HexData->FlushRows();
    // Row kRows - 2 is an even SETUP, so the Alerting filter hides it and the selection is
    // dropped.
    window->HexData->SelectRow(kRows - 2);

    window->FilterBar->edtFilter->setText("Alerting");
    QTest::keyClick(window->FilterBar->edtFilter, Qt::Key_Return);
    EXPECT_EQ(window->HexData->ShownRowCount(), kRows / 2);
    EXPECT_EQ(window->HexData->SelectedRow(), -1);

    window->FilterBar->edtFilter->setText("05");
    QTest::keyClick(window->FilterBar->edtFilter, Qt::Key_Return);
    // Every row's message name holds "(05)", so all kRows + 1 rows show.
    EXPECT_EQ(window->HexData->ShownRowCount(), kRows + 1);
    window->HexData->SelectRow(1);
    // Only the last row holds it, so every row's decode is tried first.
    window->SearchBar->edtSearch->setText("disconnect");
    EXPECT_TRUE(window->FindNext());
    // The search starts after row 1 and runs to the last row, kRows, the only DISCONNECT.
    EXPECT_EQ(window->HexData->SelectedRow(), kRows);
}

TEST_F(AnalysisTest, TipsNameTheKeysAndKeepTheHints)
{
    Open(Path("no-such-driver.so"));
    ShowActive();
    // Sends a real tooltip event so the widget's own tip handling runs, then reads the tip that is
    // shown.
    const auto tip = [](QWidget* widget) {
        QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(widget, &event);
        return QToolTip::text();
    };
    EXPECT_EQ(window->btSave->toolTip(), "Save trace"); // the hint itself stays
    const QString save = tip(window->btSave);
    // The shown tip adds the shortcut to the hint, and for Save also names Ctrl+O, the shortcut of
    // Load in its menu.
    EXPECT_TRUE(save.startsWith("Save trace (Ctrl+S)")) << save.toStdString();
    EXPECT_TRUE(save.contains("Ctrl+O"));
    EXPECT_EQ(tip(window->btStop), "Stop tracing");
    // The toolbar's tip names F1.
    EXPECT_TRUE(tip(window->ToolBar1).contains("F1"));
}

} // namespace
