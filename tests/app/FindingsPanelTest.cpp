// The Findings panel: the analysis of the window's rows, one line per
// finding, picking one names its row; rows that go start it afresh.

#include "FindingsPanel.h"
#include "LogRows.h"
#include "RowFindings.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Checks that TFindingsPanel lists one line per finding for the rows it shares with TRowFindings:
// severity, key, text and the one-based row number. Refresh picks up rows appended since the last
// call, and picking a line reports that row's number through OnSelectRow. After the rows are
// cleared, Refresh rebuilds the list from the new rows only.
void AddRow(TLogRows& rows, const QString& time, const QString& direction, const QString& data)
{
    const QStringList texts = {time, direction, QString(), data};
    ASSERT_TRUE(rows.AppendTexts(texts, 4));
}

TEST(FindingsPanel, ListsFindingsAsRowsArriveAndNamesTheirRows)
{
    TLogRows rows;
    TRowFindings findings;
    TFindingsPanel panel(rows, findings);
    AddRow(rows, "10:00:00,000", "T", "00 81 00 00 08 01 01 05 18 01 83 ");
    panel.Refresh();
    ASSERT_EQ(panel.lvFindings->topLevelItemCount(), 1);
    const QTreeWidgetItem* item = panel.lvFindings->topLevelItem(0);
    EXPECT_EQ(item->text(0), QLatin1String("error"));
    EXPECT_EQ(item->text(1), QLatin1String("q931.mandatory_ie_missing"));
    EXPECT_EQ(item->text(2), QLatin1String("SETUP without bearer capability (0x04)"));
    EXPECT_EQ(item->text(3), QLatin1String("1"));

    // A text row between the frames gives no finding but still takes a row number.
    AddRow(rows, "10:00:00,100", "R", "Registered at the provider");
    AddRow(rows, "10:00:00,200", "R", "02 81 00 02 08 01 81 5A 08 02 80 91 ");
    panel.Refresh();
    ASSERT_EQ(panel.lvFindings->topLevelItemCount(), 2);
    EXPECT_EQ(panel.lvFindings->topLevelItem(1)->text(1), QLatin1String("q931.cause.busy"));

    qsizetype picked = 0;
    panel.OnSelectRow = [&picked](qsizetype number) { picked = number; };
    panel.lvFindings->setCurrentItem(panel.lvFindings->topLevelItem(1));
    // The busy RELEASE COMPLETE is the third row, so its number is 3.
    EXPECT_EQ(picked, 3);

    rows.Clear();
    AddRow(rows, "11:00:00,000", "R", "02 81 00 00 08 01 81 77 ");
    // Only the new row's finding remains; the old ones went with the cleared rows.
    panel.Refresh();
    ASSERT_EQ(panel.lvFindings->topLevelItemCount(), 1);
    EXPECT_EQ(panel.lvFindings->topLevelItem(0)->text(1), QLatin1String("q931.unknown_message_type"));
}

} // namespace
