/*
 * Tests for TListGrid: storing rows given as separator-joined text, loading and saving them as
 * UTF-8 lines with a byte order mark and CRLF endings, owner-data mode, change and selection
 * events, row filters, header sorting and extra columns. A global environment creates the
 * QApplication the widget needs before any test runs and deletes it afterwards. Each test gets a
 * new grid with four captioned columns and its own temporary directory. Helpers write input files
 * there, save and read back output, and pump events until the view's model has caught up with the
 * stored rows. ListGridSortTest starts from four rows stored in a deliberately unsorted order.
 */
#include "ListGrid.h"
#include "LogFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QPixmap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class TApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        // These are static because QApplication keeps referring to argc and argv for as long as it
        // exists.
        static int argc = 1;
        static char name[] = "grid_tests";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
    }
    void TearDown() override { delete m_app; }

private:
    QApplication* m_app = nullptr;
};

// Registration runs during static initialization, so the application exists before the first test;
// gtest owns the environment from here on.
[[maybe_unused]] ::testing::Environment* const kApplication =
    ::testing::AddGlobalTestEnvironment(new TApplication);

// The UTF-8 byte order mark that every saved file starts with, even one that holds no rows.
const QByteArray kBom("\xEF\xBB\xBF");

class ListGridTest : public ::testing::Test {
protected:
    // Four columns give each row a caption plus three sub items; fields beyond those are dropped
    // on add and load.
    ListGridTest()
    {
        for (const char* caption : {"Time", "T/R", "Message", "Data"})
            m_grid.AddColumn(caption, 60);
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QString Write(const QByteArray& bytes, const QString& name = "in.log") const
    {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Saves with ';' as separator and no image field, then returns the file's bytes for exact
    // comparison.
    QByteArray Saved()
    {
        EXPECT_TRUE(m_grid.SaveToFile(Path("out.log"), u';', false));
        return Read(Path("out.log"));
    }

    // The rows the view shows, once it has heard of them.
    int ShownRows()
    {
        QElapsedTimer timer;
        timer.start();
        // Stored rows can reach the view later than they are added, so events are processed in 10
        // ms slices for at most 30 seconds. On timeout the model's count is still returned, so the
        // caller's assertion shows the mismatch.
        while (m_grid.model()->rowCount() != m_grid.ItemCount() && timer.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        return m_grid.model()->rowCount();
    }

    QString Shown(int row, int column) const
    {
        return m_grid.model()->index(row, column).data().toString();
    }

    QTemporaryDir m_dir;
    TListGrid m_grid;
};

} // namespace

TEST_F(ListGridTest, AddRowStoresAndShowsTheRow)
{
    EXPECT_EQ(m_grid.AddRow(u"a;b", u';', false), 0);
    // With the image field on, the leading "7" becomes ImageIndex and the rest shifts along. The þ
    // inside a field turns into ';' in the caption, and the sixth field "e" is dropped.
    EXPECT_EQ(m_grid.AddRow(u"7;x\u00FEy;b;c;d;e", u';', true), 1);
    const TStoredItem item = m_grid.StoredItem(1);
    EXPECT_EQ(item.Grid, &m_grid);
    EXPECT_EQ(item.ImageIndex, 7);
    EXPECT_EQ(item.Caption, "x;y");
    EXPECT_EQ(item.SubItems, (QStringList{"b", "c", "d"}));
    EXPECT_EQ(m_grid.StoredItem(0).SubItems, (QStringList{"b", "", ""}));
    ASSERT_EQ(ShownRows(), 2);
    EXPECT_EQ(Shown(1, 0), "x;y");
    EXPECT_EQ(Shown(0, 3), "");
    EXPECT_EQ(m_grid.model()->headerData(2, Qt::Horizontal).toString(), "Message");
}

TEST_F(ListGridTest, LiveRowsAreSavedInOrderAndClearRemovesThem)
{
    // Trailing spaces before CRLF are trimmed on load, so "01 " is saved as "01", and "02 FF 03 "
    // below as "02 FF 03".
    ASSERT_TRUE(m_grid.LoadFromFile(Write(kBom + "1;T;a;01 \r\n"), u';', false));
    m_grid.AppendRow(QStringList{"10:15:02,114", "R", "setup(05)", "02 FF 03 "});
    const QStringView live[] = {u"10:15:02,120", u"T", u"x;y"};
    // A live row with three texts is saved with an empty fourth field, and its ';' goes back to
    // the escaped form that loading turns into ';'.
    EXPECT_EQ(m_grid.AppendRow(live), 2);
    EXPECT_EQ(Saved(), kBom + "1;T;a;01\r\n10:15:02,114;R;setup(05);02 FF 03\r\n10:15:02,120;T;x\xC3\xBEy;\r\n");
    EXPECT_EQ(ShownRows(), 3);

    // ClearRows empties storage and the model at once, without waiting for events, and a save
    // afterwards writes only the byte order mark.
    m_grid.ClearRows();
    EXPECT_EQ(m_grid.RowCount(), 0);
    EXPECT_EQ(m_grid.model()->rowCount(), 0);
    EXPECT_EQ(Saved(), kBom);
}

TEST_F(ListGridTest, LoadingReplacesRowsUnlessTheFileIsMissing)
{
    m_grid.AppendRow(QStringList{"kept"});
    // A missing file makes LoadFromFile return false and leaves the existing row both stored and
    // shown.
    EXPECT_FALSE(m_grid.LoadFromFile(Path("missing.log"), u';', false));
    EXPECT_EQ(m_grid.RowCount(), 1);
    EXPECT_EQ(ShownRows(), 1);

    // The six fields are cut to four, and the empty line becomes a row of empty fields, which is
    // saved as ";;;".
    ASSERT_TRUE(m_grid.LoadFromFile(Write(kBom + "a;b;c;d;e;f\r\n\r\n"), u';', false));
    EXPECT_EQ(ShownRows(), 2);
    EXPECT_EQ(m_grid.StoredItem(0).SubItems, (QStringList{"b", "c", "d"}));
    EXPECT_EQ(m_grid.StoredItem(1).Caption, "");
    EXPECT_EQ(Saved(), kBom + "a;b;c;d\r\n;;;\r\n");

    // A file that exists but cannot be read leaves no rows.
    EXPECT_FALSE(m_grid.LoadFromFile(m_dir.path(), u';', false));
    EXPECT_EQ(m_grid.RowCount(), 0);
    EXPECT_EQ(ShownRows(), 0);
}

TEST_F(ListGridTest, FailedSaveLeavesTheRows)
{
    m_grid.AppendRow(QStringList{"a", "b"});
    // Neither a path in a missing directory nor a directory path can be saved to, and a failed
    // save does not touch the stored rows.
    EXPECT_FALSE(m_grid.SaveToFile(Path("no/such/dir.log"), u';', false));
    EXPECT_FALSE(m_grid.SaveToFile(m_dir.path(), u';', false));
    EXPECT_EQ(m_grid.RowCount(), 1);
    EXPECT_EQ(m_grid.Text(0, 1), "b");
}

TEST_F(ListGridTest, ImagesFollowTheImageField)
{
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::red);
    // Image index 0 has an empty icon and index 1 a red one, so row 0 with "1" shows a decoration.
    m_grid.SetImages({QIcon(), QIcon(pixmap)});
    // "x" is not a number, so row 1 gets ImageIndex -1 and no decoration data; it is saved back as
    // "-1".
    ASSERT_TRUE(m_grid.LoadFromFile(Write(kBom + "1;a;b;c;d\r\nx;a\r\n"), u';', true));
    ASSERT_EQ(ShownRows(), 2);
    EXPECT_EQ(m_grid.ImageIndex(0), 1);
    EXPECT_EQ(m_grid.ImageIndex(1), -1);
    EXPECT_FALSE(m_grid.model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(m_grid.model()->index(1, 0).data(Qt::DecorationRole).isValid());
    ASSERT_TRUE(m_grid.SaveToFile(Path("image.log"), u';', true));
    EXPECT_EQ(Read(Path("image.log")), kBom + "1;a;b;c;d\r\n-1;a;;;\r\n");
}

TEST_F(ListGridTest, OwnerDataKeepsRowsAndTakesTextsFromTheEvent)
{
    // In owner-data mode the caller sets ItemCount. AddRow still stores the row but leaves the
    // count at 5, and cells stay empty until OnGetItemText supplies texts.
    m_grid.SetOwnerData(true);
    m_grid.SetItemCount(5);
    EXPECT_EQ(m_grid.AddRow(u"a;b", u';', false), 0);
    EXPECT_EQ(m_grid.ItemCount(), 5);
    EXPECT_EQ(ShownRows(), 5);
    EXPECT_EQ(Shown(0, 0), "");
    m_grid.OnGetItemText = [](qsizetype row, int column) { return QString("%1/%2").arg(row).arg(column); };
    EXPECT_EQ(Shown(3, 1), "3/1");
    // Loading sets ItemCount to the three loaded rows, and saving writes the stored rows padded to
    // four fields.
    ASSERT_TRUE(m_grid.LoadFromFile(Write(kBom + "1\r\n2\r\n3\r\n"), u';', false));
    EXPECT_EQ(m_grid.ItemCount(), 3);
    EXPECT_EQ(Saved(), kBom + "1;;;\r\n2;;;\r\n3;;;\r\n");
    m_grid.ClearRows();
    EXPECT_EQ(m_grid.ItemCount(), 0);
}

TEST_F(ListGridTest, EventsReportChangesAndSelection)
{
    int changes = 0;
    QList<std::pair<qsizetype, bool>> selections;
    m_grid.OnChange = [&] { ++changes; };
    m_grid.OnSelectItem = [&](qsizetype row, bool selected) { selections.append({row, selected}); };
    m_grid.AppendRow(QStringList{"a"});
    m_grid.AddRow(u"b", u';', false);
    EXPECT_EQ(changes, 2);
    // Each selection change fires OnChange, so the two SelectRow calls raise changes from 2 to 4.
    // Moving from row 1 to row 0 reports the deselection first.
    m_grid.SelectRow(1);
    EXPECT_EQ(m_grid.SelectedRow(), 1);
    m_grid.SelectRow(0);
    EXPECT_EQ(selections, (QList<std::pair<qsizetype, bool>>{{1, true}, {1, false}, {0, true}}));
    EXPECT_EQ(changes, 4);
    m_grid.ClearRows();
    // ClearRows fires one more change and drops the selection.
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(m_grid.SelectedRow(), -1);
}

TEST_F(ListGridTest, AddedRowNumberHoldsWhenTheChangeEventAddsARow)
{
    // A handler that reacts to the new row by adding another one must not
    // shift the number the first addition reports.
    m_grid.OnChange = [this] {
        if (m_grid.RowCount() == 1)
            m_grid.AppendRow(QStringList{"echo"});
    };
    // The handler appends "echo" as row 1 while AppendRow is running, yet AppendRow still reports
    // 0 for "first". The next addition then lands at row 2.
    EXPECT_EQ(m_grid.AppendRow(QStringList{"first"}), 0);
    EXPECT_EQ(m_grid.AddRow(u"third", u';', false), 2);
    EXPECT_EQ(m_grid.Text(0, 0), "first");
    EXPECT_EQ(m_grid.Text(1, 0), "echo");
}

TEST_F(ListGridTest, AHugeCellIsShownCut)
{
    // 1 << 20 = 1048576 euro signs. The view shows at most 8192 characters, while Text returns the
    // full stored string.
    m_grid.AppendRow(QStringList{"t", "R", "m", QString(1 << 20, u'\u20AC')});
    ASSERT_EQ(ShownRows(), 1);
    EXPECT_LE(Shown(0, 3).size(), 8192);
    EXPECT_TRUE(Shown(0, 3).startsWith(u"\u20AC\u20AC"));
    EXPECT_EQ(m_grid.Text(0, 3).size(), 1 << 20);
}

TEST_F(ListGridTest, RowsAddedBeforeAColumnHaveNoTextThere)
{
    // Row 0 was added with four fields, so it has nothing in the new fifth column and is saved
    // with four fields, while row 1 is saved with five.
    m_grid.AppendRow(QStringList{"a", "b", "c", "d"});
    m_grid.AddColumn("Extra", 40);
    m_grid.AppendRow(QStringList{"a", "b", "c", "d", "e"});
    EXPECT_EQ(ShownRows(), 2);
    EXPECT_EQ(Shown(0, 4), "");
    EXPECT_EQ(Shown(1, 4), "e");
    EXPECT_EQ(Saved(), kBom + "a;b;c;d\r\na;b;c;d;e\r\n");
}

TEST_F(ListGridTest, FilterShowsAcceptedRowsAndKeepsTheSelection)
{
    // Odd rows get "T" and even rows "R", so the filter below keeps stored rows 0, 2, 4, 6 and 8.
    // Stored row 4 is therefore shown at row 2.
    for (int i = 0; i < 10; ++i)
        m_grid.AppendRow(QStringList{QString::number(i), i % 2 ? "T" : "R"});
    ASSERT_EQ(ShownRows(), 10);
    m_grid.SelectRow(4);
    QList<qsizetype> selected;
    m_grid.OnSelectItem = [&](qsizetype row, bool on) {
        if (on)
            selected << row;
    };
    m_grid.SetRowFilter([this](qsizetype row) { return m_grid.Text(row, 1) == "R"; });
    EXPECT_TRUE(m_grid.Filtered());
    EXPECT_EQ(m_grid.ShownRowCount(), 5);
    EXPECT_EQ(Shown(2, 0), "4");
    EXPECT_EQ(m_grid.SelectedRow(), 4);
    EXPECT_EQ(m_grid.StoredRowOf(2), 4);
    EXPECT_EQ(m_grid.ShownRowOf(4), 2);
    EXPECT_EQ(m_grid.ShownRowOf(5), -1);
    // Row 4 passes the filter and stays selected, so OnSelectItem is not called at all.
    EXPECT_TRUE(selected.isEmpty()); // the same row: nothing to decode again

    // Rows arriving later pass the same filter.
    m_grid.AppendRow(QStringList{"10", "R"});
    m_grid.AppendRow(QStringList{"11", "T"});
    // FlushRows makes the two new rows reach the view before the counts are checked. Only row 10
    // passes, so six rows show and row 10 appears as shown row 5.
    m_grid.FlushRows();
    EXPECT_EQ(m_grid.ShownRowCount(), 6);
    EXPECT_EQ(Shown(5, 0), "10");

    // Selecting through the view reports stored rows.
    m_grid.SelectRow(10);
    EXPECT_EQ(selected, (QList<qsizetype>{10}));
    m_grid.SelectRow(11); // hidden
    EXPECT_EQ(m_grid.SelectedRow(), -1);

    m_grid.SelectRow(6);
    // Stored row 6 is even and the new filter keeps only odd rows, so the selection is dropped.
    m_grid.SetRowFilter([](qsizetype row) { return row % 2 == 1; });
    EXPECT_EQ(m_grid.SelectedRow(), -1); // row 6 no longer shows
    m_grid.SelectRow(7);
    // An empty filter shows all 12 rows again and keeps odd row 7 selected.
    m_grid.SetRowFilter({});
    EXPECT_FALSE(m_grid.Filtered());
    EXPECT_EQ(m_grid.ShownRowCount(), 12);
    EXPECT_EQ(m_grid.SelectedRow(), 7);
    EXPECT_EQ(m_grid.model()->headerData(2, Qt::Horizontal).toString(), "Message");
}

TEST_F(ListGridTest, FilterFollowsClearAndLoad)
{
    // A filter set on an empty grid shows nothing but keeps the headers. A later load shows only
    // the rows that pass: k1 and k2, with k2 at shown row 1.
    m_grid.SetRowFilter([this](qsizetype row) { return m_grid.Text(row, 0).startsWith(u'k'); });
    EXPECT_EQ(m_grid.ShownRowCount(), 0);
    EXPECT_EQ(m_grid.model()->headerData(0, Qt::Horizontal).toString(), "Time");
    const QString file = Write(kBom + "k1;R\r\nx;T\r\nk2;T\r\n");
    ASSERT_TRUE(m_grid.LoadFromFile(file, u';', false));
    EXPECT_EQ(m_grid.ShownRowCount(), 2);
    EXPECT_EQ(Shown(1, 0), "k2");
    m_grid.ClearRows();
    EXPECT_EQ(m_grid.ShownRowCount(), 0);
}

namespace {

// Reads a column's texts in shown order, so tests see the effect of sorting and filtering.
QStringList ShownColumn(const TListGrid& grid, int column)
{
    QStringList texts;
    for (int shown = 0; shown < grid.ShownRowCount(); ++shown)
        texts << grid.model()->index(shown, column).data().toString();
    return texts;
}

class ListGridSortTest : public ListGridTest {
protected:
    ListGridSortTest()
    {
        // Stored rows 0 to 3 carry 01 to 04 in the last column, which identifies the stored row
        // after sorting. The times and messages contain ties on purpose.
        for (const char* line : {"10:00:02;R;connect;01", "10:00:00;T;setup;02", "10:00:01;R;alerting;03",
                                 "10:00:00;T;setup;04"})
            m_grid.AddRow(QString::fromLatin1(line), u';', false);
        m_grid.FlushRows();
    }
};

} // namespace

// A header click sorts ascending, a second descending, a third brings the
// stored order back; equal texts keep their stored order both ways; the
// selected row stays selected; Save writes the stored order.
TEST_F(ListGridSortTest, HeaderClicksCycleThroughTheOrders)
{
    m_grid.SetSortingByHeader(true);
    m_grid.SelectRow(2);
    // Sorting by Message ascending gives alerting(03), connect(01), setup(02), setup(04); the two
    // setups keep their stored order. Stored row 2 stays selected and is shown at row 0.
    emit m_grid.header()->sectionClicked(2);
    EXPECT_EQ(ShownColumn(m_grid, 3), QStringList({"03", "01", "02", "04"}));
    EXPECT_EQ(m_grid.SortColumn(), 2);
    EXPECT_EQ(m_grid.header()->sortIndicatorSection(), 2);
    EXPECT_EQ(m_grid.SelectedRow(), 2);
    EXPECT_EQ(m_grid.ShownRowOf(2), 0);
    EXPECT_EQ(m_grid.StoredRowOf(1), 0);
    emit m_grid.header()->sectionClicked(2);
    // Descending order gives setup(02), setup(04), connect(01), alerting(03); the tied setups
    // still keep their stored order rather than being reversed.
    EXPECT_EQ(ShownColumn(m_grid, 3), QStringList({"02", "04", "01", "03"}));
    EXPECT_EQ(m_grid.SortOrder(), Qt::DescendingOrder);
    emit m_grid.header()->sectionClicked(2);
    EXPECT_EQ(ShownColumn(m_grid, 3), QStringList({"01", "02", "03", "04"}));
    EXPECT_EQ(m_grid.SortColumn(), -1);
    EXPECT_EQ(m_grid.SelectedRow(), 2);

    // Sorting by time ascending gives 10:00:00(02), 10:00:00(04), 10:00:01(03), 10:00:02(01).
    // Saving still writes the stored order.
    m_grid.SortByColumn(0);
    EXPECT_EQ(ShownColumn(m_grid, 3), QStringList({"02", "04", "03", "01"}));
    EXPECT_EQ(Saved(), kBom + "10:00:02;R;connect;01\r\n10:00:00;T;setup;02\r\n10:00:01;R;alerting;03\r\n"
                              "10:00:00;T;setup;04\r\n");
}

// Sorting and filtering together: the filter keeps the order, rows that
// arrive join at the end, Clear empties both.
TEST_F(ListGridSortTest, SortedRowsFollowTheFilterAndNewRows)
{
    // With Message descending the order is 02, 04, 01, 03. The filter keeps "T" rows 1 and 3 plus
    // any row from 4 on, which leaves 02 and 04.
    m_grid.SortByColumn(2, Qt::DescendingOrder);
    m_grid.SetRowFilter([this](qsizetype row) { return m_grid.Text(row, 1) == "T" || row >= 4; });
    EXPECT_EQ(ShownColumn(m_grid, 3), QStringList({"02", "04"}));
    m_grid.AddRow(u"10:00:03;R;aaa;05", u';', false);
    m_grid.FlushRows();
    // Stored row 4 ("aaa") shows at row 2, and stored row 0 is hidden.
    EXPECT_EQ(ShownColumn(m_grid, 3), QStringList({"02", "04", "05"}));
    EXPECT_EQ(m_grid.ShownRowOf(4), 2);
    EXPECT_EQ(m_grid.ShownRowOf(0), -1);
    m_grid.SetRowFilter({});
    // With the filter removed, all rows show in the descending order, with 05 last.
    EXPECT_EQ(ShownColumn(m_grid, 3), QStringList({"02", "04", "01", "03", "05"}));
    m_grid.ClearRows();
    EXPECT_EQ(m_grid.ShownRowCount(), 0);
    m_grid.AddRow(u"t;R;m;06", u';', false);
    m_grid.FlushRows();
    // After ClearRows, a newly added row shows on its own.
    EXPECT_EQ(ShownColumn(m_grid, 3), QStringList({"06"}));
}

// Extra columns show made texts, sort by their own comparison or by their
// texts (numbers as numbers), are never saved, and can be replaced.
TEST_F(ListGridSortTest, ExtraColumnsShowSortAndAreNotSaved)
{
    const QByteArray before = Saved();
    // Column "No." shows row + 1 and sorts with its own Less on row numbers. "Weight" has no Less:
    // it gives 10 for row 0 and 8, 7, 6 for rows 1 to 3.
    std::vector<TExtraColumn> extra(2);
    extra[0].Caption = "No.";
    extra[0].Text = [](qsizetype row) { return QString::number(row + 1); };
    extra[0].Less = [](qsizetype a, qsizetype b) { return a < b; };
    extra[1].Caption = "Weight";
    extra[1].Text = [](qsizetype row) { return QString::number(row == 0 ? 10 : 9 - row); };
    m_grid.SetExtraColumns(std::move(extra));
    ASSERT_EQ(m_grid.model()->columnCount(), 6);
    EXPECT_EQ(m_grid.model()->headerData(4, Qt::Horizontal).toString(), "No.");
    EXPECT_EQ(ShownColumn(m_grid, 4), QStringList({"1", "2", "3", "4"}));
    m_grid.SortByColumn(5);
    // Ascending by "Weight" compares the texts as numbers, so 10 comes last; compared as text it
    // would come before 6.
    EXPECT_EQ(ShownColumn(m_grid, 5), QStringList({"6", "7", "8", "10"})); // 10 after 9, as a number
    m_grid.SortByColumn(4, Qt::DescendingOrder);
    EXPECT_EQ(ShownColumn(m_grid, 4), QStringList({"4", "3", "2", "1"}));
    // Extra columns are never written, so the saved bytes match those from before they were added.
    EXPECT_EQ(Saved(), before);

    // Replacing the columns while sorted by one that goes: stored order.
    m_grid.SortByColumn(5);
    // Removing the columns while sorted by column 5 resets the sort to stored order, with
    // SortColumn -1.
    m_grid.SetExtraColumns({});
    EXPECT_EQ(m_grid.model()->columnCount(), 4);
    EXPECT_EQ(m_grid.SortColumn(), -1);
    EXPECT_EQ(ShownColumn(m_grid, 3), QStringList({"01", "02", "03", "04"}));
}
