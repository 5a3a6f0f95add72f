// The window with a recording folder of the recorder: opened from the Save
// button's menu or dropped, its calls listed from the index a page at a
// time, and the call picked loaded as the frames `calls --extract` writes.

#include "AppTestSupport.h"
#include "CallExtract.h"
#include "CallsPanel.h"
#include "CaptureRows.h"
#include "LadderView.h"
#include "ListGrid.h"
#include "LogRows.h"
#include "MainWindow.h"
#include "RecordIndex.h"
#include "RecordTestSupport.h"
#include "RecordingCalls.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QDropEvent>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using namespace rtest;

// Joins each row's kRowColumns cells with '|' so two row sets compare as lists of strings, order
// included; an empty set gives an empty list.
QStringList AllRows(const TLogRows& rows)
{
    QStringList texts;
    for (qsizetype row = 0; row < rows.Count(); ++row) {
        QStringList columns;
        for (int column = 0; column < kRowColumns; ++column)
            columns << rows.Text(row, column);
        texts << columns.join(u'|');
    }
    return texts;
}

class RecordingWindowTest : public testing::Test {
protected:
    // Each test gets its own temporary directory; folder names "rec" inside it, which exists only
    // once Record or mkpath has made it.
    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<TfrmMain> window;
    // The answer the stubbed file dialog gives; it stays empty until a test sets it.
    QString nextFolder;

    // Records the demo on two lines `times` times with the recorder itself.
    void Record(int times)
    {
        TTestClock clock;
        // A fixed clock makes the recorded times, and so the index contents, the same on every
        // run.
        clock.Now = LocalUs("2026-12-09T03:12:00");
        TRecorder recorder({folder, {}, {}}, clock.Function());
        ASSERT_TRUE(recorder.Open()) << recorder.ErrorString().toStdString();
        recorder.AddLine("local/1");
        recorder.AddLine("local/2");
        // Each round feeds the demo once on each of the two lines, so the number of calls grows
        // with times.
        for (int i = 0; i < times; ++i) {
            FeedDemo(recorder, clock, "local/1");
            FeedDemo(recorder, clock, "local/2");
        }
        recorder.Close();
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath("rec");
        // The driver path points at a file that is never created in the fresh directory.
        window = std::make_unique<TfrmMain>(dir.filePath("none.so"));
        // The file dialog is replaced so no modal window blocks the test; it checks that a folder,
        // not a file, is being asked for and returns nextFolder.
        window->RunFileDialog = [this](QFileDialog& dialog) {
            EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
            return nextFolder;
        };
    }

    // Reads the calls straight from the index, giving the reference the window's list is compared
    // against.
    std::vector<TRecordedCall> IndexCalls()
    {
        TRecordIndex index;
        EXPECT_TRUE(index.Open(folder, true));
        return index.Calls({});
    }

    QString Cell(int row, int column) const
    {
        const QAbstractItemModel* model = window->CallsPanel->lvCalls->model();
        // Reads a cell's display text from the list's own model, the same text the user sees.
        return model->data(model->index(row, column)).toString();
    }

    void Pick(int row)
    {
        // Setting the current row with ClearAndSelect and Rows behaves like a click on the row,
        // which is what makes the window load the call.
        QTreeView* list = window->CallsPanel->lvCalls;
        list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
};

TEST_F(RecordingWindowTest, SaveMenuOpensARecordingAndItsCallsComeFromTheIndex)
{
    Record(1);
    // The menu is shown and closed at once, so the action is looked up after the menu has been
    // opened as the user would open it.
    window->SaveMenu->popup({});
    window->SaveMenu->hide();
    ASSERT_NE(window->actOpenRecording, nullptr);
    EXPECT_EQ(window->actOpenRecording->text(), QStringLiteral("Open recording\u2026"));
    // nextFolder must be set before the trigger, since the stubbed dialog returns it during the
    // trigger.
    nextFolder = folder;
    window->actOpenRecording->trigger();

    ASSERT_NE(window->Recording(), nullptr);
    EXPECT_TRUE(window->CallsPanel->isVisibleTo(window.get()));
    const std::vector<TRecordedCall> calls = IndexCalls();
    ASSERT_EQ(calls.size(), 6u);
    ASSERT_EQ(window->CallsPanel->lvCalls->model()->rowCount({}), 6);
    // Columns 0, 1, 4 and 5 hold the id, line, calling and called number of each index call, in
    // index order.
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Cell(row, 0), QString::number(calls[size_t(row)].Id));
        EXPECT_EQ(Cell(row, 1), calls[size_t(row)].Line);
        EXPECT_EQ(Cell(row, 4), calls[size_t(row)].Calling);
        EXPECT_EQ(Cell(row, 5), calls[size_t(row)].Called);
    }
    // Column 3 is the direction and column 8 the cause with its number; the third call has a
    // different cause from the first.
    EXPECT_EQ(Cell(0, 3), "in");
    EXPECT_EQ(Cell(0, 8), "16:Normal call clearing");
    EXPECT_EQ(Cell(2, 8), "26:Non-selected user clearing");
    // Nothing is loaded until a call is picked.
    EXPECT_EQ(window->HexData->RowCount(), 0);
}

TEST_F(RecordingWindowTest, PickingACallLoadsTheFramesExtractWritesAndOnlyThose)
{
    Record(1);
    ASSERT_TRUE(window->OpenRecording(folder));
    const std::vector<TRecordedCall> calls = IndexCalls();
    // Row 4 is picked first and row 1 second, so the second pick has to replace the rows of the
    // first rather than add to them.
    for (const int row : {4, 1}) {
        SCOPED_TRACE(row);
        const QString extracted = dir.filePath(QStringLiteral("call%1.pcapng").arg(row));
        ASSERT_TRUE(ExtractCall(folder, calls[size_t(row)], extracted).Ok);
        TLogRows expected;
        ASSERT_TRUE(LoadCaptureRows(extracted, false, expected).Complete);
        // A non-empty expectation keeps the comparison from passing on two empty row sets.
        ASSERT_GT(expected.Count(), 0);

        Pick(row);
        // The rows of the call picked before went: memory holds this call.
        EXPECT_EQ(AllRows(window->HexData->Rows()), AllRows(expected));
        ASSERT_EQ(window->Calls().Calls().size(), 1u);
        EXPECT_EQ(window->Calls().Calls()[0].Calling, calls[size_t(row)].Calling);
        // The list stays on the recording; the ladder shows the call.
        EXPECT_EQ(window->CallsPanel->Recording(), window->Recording());
        EXPECT_TRUE(window->CallsPanel->btSavePng->isEnabled());
        // The window title names the id of the call now loaded.
        EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("call %1").arg(calls[size_t(row)].Id)));
    }
    // Selecting a row of the call does not move the recording's list.
    window->HexData->SelectRow(0);
    // Row 1 was picked last, and it stays the selected row of the recording's list.
    EXPECT_EQ(window->CallsPanel->lvCalls->selectionModel()->selectedRows().value(0).row(), 1);
}

TEST_F(RecordingWindowTest, AFolderDroppedOnTheWindowOpensAsARecording)
{
    Record(1);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(folder)});
    // The drag enter has to be accepted or no drop follows; the drop itself is what opens the
    // folder.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(window.get(), &drop);
    ASSERT_NE(window->Recording(), nullptr);
    EXPECT_EQ(window->CallsPanel->lvCalls->model()->rowCount({}), 6);
}

TEST_F(RecordingWindowTest, CallsAreReadAPageAtATimeAsTheListScrolls)
{
    // With kPageCalls at 100, for example, total is 306 and Record runs 51 rounds.
    const int total = 3 * int(TRecordingCalls::kPageCalls) + 6; // six calls a round
    Record(total / 6);
    ASSERT_TRUE(window->OpenRecording(folder));
    TRecordingCalls* calls = window->Recording();
    // What the list has asked for so far, a page at a time, not the whole index.
    EXPECT_LT(calls->Loaded(), total);
    EXPECT_EQ(calls->Loaded() % int(TRecordingCalls::kPageCalls), 0);
    int pages = 0;
    // The cap of ten fetches ends the loop even if canFetchMore never turns false.
    while (calls->canFetchMore({}) && pages++ < 10)
        calls->fetchMore({});
    ASSERT_EQ(calls->Loaded(), total);
    EXPECT_FALSE(calls->canFetchMore({}));
    // Ids run from 1 to total in list order, and a row past the end gives id 0.
    for (int row = 0; row < total; ++row)
        ASSERT_EQ(calls->CallId(row), row + 1);
    EXPECT_EQ(calls->CallId(total), 0);
}

TEST_F(RecordingWindowTest, NoRecordingIsReportedAndALogBringsBackTheTracesCalls)
{
    // One traced setup puts a row in the window, so the test can check that failed opens leave it
    // in place.
    window->Capi20L3Trace(0, "10:00:00,001: R: setup(05): " + HexColumn(Hex("02 FF 03 08 01 05 05 04 03 80 90 A3")));
    // A folder without an index, and one whose index is no database.
    EXPECT_FALSE(window->OpenRecording(dir.path()));
    EXPECT_TRUE(window->statusBar()->currentMessage().contains("no recording"));
    QDir().mkpath(folder);
    QFile junk(QDir(folder).filePath(TRecordIndex::kFileName));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Bytes that are no database are written where the index file belongs.
    junk.write("not a database, not at all, not even close to one........................................");
    junk.close();
    EXPECT_FALSE(window->OpenRecording(folder));
    EXPECT_TRUE(window->statusBar()->currentMessage().contains("cannot read the index"));
    EXPECT_EQ(window->Recording(), nullptr);
    EXPECT_EQ(window->HexData->RowCount(), 1); // the rows stay

    // The junk file goes first, so the recorder writes a fresh index into the same folder.
    QFile::remove(QDir(folder).filePath(TRecordIndex::kFileName));
    Record(1);
    ASSERT_TRUE(window->OpenRecording(folder));
    const QString extracted = dir.filePath("call.pcapng");
    ASSERT_TRUE(ExtractCall(folder, IndexCalls()[0], extracted).Ok);
    // Loading a log drops the recording; once refreshed, the list shows the calls traced from that
    // log instead, with seven columns and one call.
    ASSERT_TRUE(window->LoadLog(extracted));
    EXPECT_EQ(window->Recording(), nullptr);
    window->CallsPanel->Refresh(); // as it does by itself while shown
    EXPECT_EQ(window->CallsPanel->lvCalls->model()->columnCount({}), 7);
    EXPECT_EQ(window->CallsPanel->lvCalls->model()->rowCount({}), 1);
}

TEST_F(RecordingWindowTest, AnIndexLostIsBuiltAnewFromTheCapturesOnOpen)
{
    Record(1);
    const std::vector<TRecordedCall> calls = IndexCalls();
    // The index file is removed together with its -wal and -shm companions, so nothing of the old
    // index is left to open.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(QDir(folder).filePath(QLatin1String(TRecordIndex::kFileName) + QLatin1String(suffix)));
    ASSERT_TRUE(window->OpenRecording(folder));
    EXPECT_TRUE(window->statusBar()->currentMessage().contains("built anew from the captures"));
    ASSERT_EQ(window->CallsPanel->lvCalls->model()->rowCount({}), int(calls.size()));
    for (int row = 0; row < int(calls.size()); ++row) {
        EXPECT_EQ(Cell(row, 0), QString::number(calls[size_t(row)].Id));
        EXPECT_EQ(Cell(row, 4), calls[size_t(row)].Calling);
    }
    // Picking a call still loads frames when the index has been rebuilt from the captures.
    Pick(1);
    EXPECT_GT(window->HexData->RowCount(), 0);
}

} // namespace
