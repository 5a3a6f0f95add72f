// Findings in the trace list: display filters in the filter bar reach each
// row's findings (expert.*), and a narrow column marks the rows that have
// some in the colour of their worst severity.

#include "AppTestSupport.h"
#include "FilterBar.h"
#include "ListGrid.h"
#include "MainWindow.h"
#include "RowColours.h"
#include "RowFindings.h"
#include "LogRows.h"

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A SETUP without bearer capability (error) cleared busy (warning), then a
// call set up cleanly that stays without findings.
const char* const kLines[] = {
    "10:00:00,000: T: setup(01): 00 81 00 00 08 01 01 05 18 01 83 ",
    "10:00:00,200: R: release complete(01): 02 81 00 02 08 01 81 5A 08 02 80 91 ",
    "10:00:01,000: T: setup(02): 00 81 02 02 08 01 02 05 04 03 80 90 A3 18 01 83 ",
    "10:00:01,200: R: call proceeding(02): 02 81 02 04 08 01 82 02 18 01 89 ",
};

class FindingRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TfrmMain::SetSettingsFile({});
        window = std::make_unique<TfrmMain>(dir.filePath("no-such-driver.so"));
        for (const char* line : kLines)
            window->Capi20L3Trace(0, QString::fromLatin1(line));
        window->HexData->FlushRows();
    }

    void TearDown() override { window.reset(); }

    // The numbers of the rows shown once the filter bar's expression applies.
    QStringList Filtered(const QString& expression)
    {
        window->ShowFilterBar();
        window->FilterBar->edtFilter->setText(expression);
        QTest::keyClick(window->FilterBar->edtFilter, Qt::Key_Return);
        EXPECT_TRUE(window->FilterBar->ExpressionError().isEmpty()) << window->FilterBar->ExpressionError().toStdString();
        QStringList numbers;
        for (qsizetype shown = 0; shown < window->HexData->ShownRowCount(); ++shown)
            numbers << QString::number(window->HexData->StoredRowOf(shown) + 1);
        return numbers;
    }

    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(FindingRowsTest, FilterBarReachesTheRowsFindings)
{
    EXPECT_EQ(Filtered("expert.severity >= warning"), (QStringList{"1", "2"}));
    EXPECT_EQ(Filtered("expert.severity == error"), QStringList{"1"});
    EXPECT_EQ(Filtered("expert.key == \"q931.cause.busy\""), QStringList{"2"});
    EXPECT_EQ(Filtered("expert.group == \"protocol\" || expert.group == \"cause\""), (QStringList{"1", "2"}));
    EXPECT_EQ(Filtered("!expert"), (QStringList{"3", "4"}));
    // With the frame's own fields and the row's.
    EXPECT_EQ(Filtered("expert && q931.message_type == 0x5a && trace.direction == \"R\""), QStringList{"2"});

    // Rows arriving later are checked too; cleared rows take their findings along.
    window->Capi20L3Trace(0, "10:00:02,000: R: setup(03): 02 81 00 06 08 01 03 05 18 01 89 ");
    window->HexData->FlushRows();
    EXPECT_EQ(Filtered("expert.severity >= warning"), (QStringList{"1", "2", "5"}));
    window->btClearClick();
    window->Capi20L3Trace(0, QString::fromLatin1(kLines[2]));
    window->Capi20L3Trace(0, "10:00:03,000: R: 77(01): 02 81 00 00 08 01 81 77 ");
    window->HexData->FlushRows();
    EXPECT_EQ(Filtered("expert"), QStringList{"2"}); // an unknown message type
}

// The findings column: shown by default right after Message (the designed
// columns keep their places and widths), a dot in the colour of the row's
// worst finding, nothing on a row without findings.
TEST_F(FindingRowsTest, RowsWithFindingsCarryAMarkInTheirSeveritysColour)
{
    constexpr int kMark = TfrmMain::kFindingsColumn;
    QHeaderView* header = window->HexData->header();
    QAbstractItemModel* model = window->HexData->model();
    EXPECT_FALSE(header->isSectionHidden(kMark));
    EXPECT_EQ(header->visualIndex(kMark), header->visualIndex(2) + 1);
    EXPECT_LT(header->sectionSize(kMark), header->sectionSize(1)); // narrower than T/R
    EXPECT_EQ(model->headerData(kMark, Qt::Horizontal, Qt::ToolTipRole).toString(), "Findings");
    EXPECT_EQ(model->index(0, kMark).data().toString(), "error");
    EXPECT_EQ(model->index(1, kMark).data().toString(), "warning");
    EXPECT_EQ(model->index(2, kMark).data().toString(), "");

    window->resize(1200, 600);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto colourAt = [this](int row) {
        const QModelIndex index = window->HexData->model()->index(row, kMark);
        window->HexData->scrollTo(index);
        const QImage image = window->HexData->viewport()->grab().toImage();
        const QPoint centre = window->HexData->visualRect(index).center() * image.devicePixelRatio();
        return QColor(image.pixel(centre));
    };
    EXPECT_EQ(colourAt(1), SeverityColour(TSeverity::Warning));
    EXPECT_EQ(colourAt(0), SeverityColour(TSeverity::Error));
    const QColor none = colourAt(2);
    for (const TSeverity severity : {TSeverity::Chat, TSeverity::Note, TSeverity::Warning, TSeverity::Error})
        EXPECT_NE(none, SeverityColour(severity));

    // Chosen away and back; a change of custom columns keeps it as it was.
    window->ShowColumn(kMark, false);
    EXPECT_TRUE(window->AddCustomColumn("q931.message_type"));
    EXPECT_TRUE(header->isSectionHidden(kMark));
    window->ShowColumn(kMark, true);
    EXPECT_EQ(header->visualIndex(kMark), header->visualIndex(2) + 1);
    EXPECT_EQ(header->visualIndex(kMark + 1), header->visualIndex(3) - 1); // the custom one before Data
}

// A timer's finding names the row that started the timer, found rows later.
TEST(RowFindingsStore, AFindingFoundLaterIsAboutItsRow)
{
    TLogRows rows;
    TRowFindings findings;
    const auto add = [&rows](const QString& time, const QString& direction, const QString& data) {
        ASSERT_TRUE(rows.AppendTexts(QStringList{time, direction, QString(), data}, 4));
    };
    add("10:00:00,000", "T", "00 81 00 00 08 01 01 05 04 03 80 90 A3 18 01 83 ");
    add("10:00:02,000", "R", "02 01 01 02 "); // layer 2 only
    findings.Update(rows);
    EXPECT_EQ(findings.Count(), 2);
    EXPECT_FALSE(findings.Worst(0));
    add("10:00:05,000", "R", "02 01 01 02 ");
    findings.Update(rows);
    ASSERT_TRUE(findings.Worst(0));
    EXPECT_EQ(*findings.Worst(0), TSeverity::Warning);
    EXPECT_FALSE(findings.Worst(2));
    EXPECT_FALSE(findings.Worst(3)); // not a row
    TFrameFields fields;
    findings.AddFieldsOf(0, fields);
    ASSERT_EQ(fields.count, 5u); // expert, severity, group, key, text
    const uint64_t generation = findings.Generation();
    rows.Clear();
    findings.Update(rows);
    EXPECT_NE(findings.Generation(), generation);
    EXPECT_TRUE(findings.All().empty());
}

} // namespace
