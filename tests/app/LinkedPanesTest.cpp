// The panes follow each other: a ladder arrow selects its row, the hex pane
// shows the selected node's octets and a clicked octet selects its node, and
// the tree keeps the nodes the user opened from row to row.

#include "AppTestSupport.h"
#include "CallsPanel.h"
#include "HexPane.h"
#include "LadderView.h"
#include "ListGrid.h"
#include "MainWindow.h"
#include "SimSteering.h"
#include "TraceSteering.h"

#include <QFileDialog>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

TEST(HexPaneLine, ShowsOffsetOctetsAndCharacters)
{
    const QByteArray octets = QByteArray::fromHex("0201000208018102414243") + QByteArray(10, 'z');
    EXPECT_EQ(THexPane::LineText(octets, 0),
              "0000  02 01 00 02 08 01 81 02 41 42 43 7A 7A 7A 7A 7A  ........ABCzzzzz");
    EXPECT_EQ(THexPane::LineText(octets, 1),
              "0010  7A 7A 7A 7A 7A                                   zzzzz");
}

TEST(HexPaneLine, MapsPositionsToOctetsAndHighlightsWithinTheOctets)
{
    THexPane pane;
    pane.SetOctets(QByteArray(20, '\x01'));
    EXPECT_EQ(pane.OctetAt(0), -1);     // the offset
    EXPECT_EQ(pane.OctetAt(6), 0);      // first hex digit
    EXPECT_EQ(pane.OctetAt(6 + 3 * 15 + 1), 15);
    EXPECT_EQ(pane.OctetAt(6 + 48 + 1 + 2), 2); // a character
    const int secondLine = int(THexPane::LineText(pane.Octets(), 0).size()) + 1;
    EXPECT_EQ(pane.OctetAt(secondLine + 6 + 3 * 3), 19);
    EXPECT_EQ(pane.OctetAt(secondLine + 6 + 3 * 4), -1); // past the last octet
    pane.Highlight(14, 100);
    EXPECT_EQ(pane.HighlightOffset(), 14);
    EXPECT_EQ(pane.HighlightLength(), 6);
    EXPECT_EQ(pane.extraSelections().size(), 4); // hex and characters on two lines
    pane.Highlight(-3, 0);
    EXPECT_TRUE(pane.extraSelections().isEmpty());
}

class LinkedPanesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VsimReset();
        VsimTraceReset();
        TfrmMain::SetSettingsFile({});
    }
    void TearDown() override
    {
        window.reset();
        VsimTraceReset();
        VsimReset();
    }

    QTreeWidgetItem* Node(const QString& text) const
    {
        for (QTreeWidgetItemIterator it(window->DecodeTree); *it != nullptr; ++it)
            if ((*it)->text(0) == text)
                return *it;
        return nullptr;
    }

    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(LinkedPanesTest, TheHexPaneAndTheTreeSelectEachOther)
{
    window = std::make_unique<TfrmMain>(dir.filePath("no-such-driver.so"));
    window->Capi20L3Trace(0, "10:00:00,000: R: setup(05): 02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89 ");
    window->HexData->FlushRows();
    window->HexData->SelectRow(0);
    EXPECT_EQ(window->HexPane->Octets(), QByteArray::fromHex("02FF0308010505040380 90A3180189"));
    QTreeWidgetItem* type = Node("Message type: setup");
    ASSERT_NE(type, nullptr);
    window->DecodeTree->setCurrentItem(type);
    EXPECT_EQ(window->HexPane->HighlightOffset(), 6);
    EXPECT_EQ(window->HexPane->HighlightLength(), 1);
    // A node without a field of its own: the octets of its children.
    QTreeWidgetItem* layer3 = Node("Layer 3 (Q.931)");
    ASSERT_NE(layer3, nullptr);
    window->DecodeTree->setCurrentItem(layer3);
    EXPECT_EQ(window->HexPane->HighlightOffset() + window->HexPane->HighlightLength(), 15);
    EXPECT_LE(window->HexPane->HighlightOffset(), 3);

    // A click on an octet selects the node that says most about it.
    window->HexPane->OnOctetClicked(6);
    EXPECT_EQ(window->DecodeTree->currentItem(), type);
    window->HexPane->OnOctetClicked(4); // the call reference
    ASSERT_NE(window->DecodeTree->currentItem(), nullptr);
    EXPECT_EQ(window->DecodeTree->currentItem()->text(0), "CRV: 5");

    // The texts of the tree stay exactly as the decoder writes them.
    window->btClear->click();
    EXPECT_TRUE(window->HexPane->Octets().isEmpty());
}

TEST_F(LinkedPanesTest, TheTreeKeepsOpenedNodesWhileTheShapeIsTheSame)
{
    window = std::make_unique<TfrmMain>(dir.filePath("no-such-driver.so"));
    for (const char* line : {"10:00:00,000: R: setup(05): 02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89 ",
                             "10:00:01,000: R: setup(06): 02 FF 03 08 01 06 05 04 03 80 90 A3 18 01 8A ",
                             "10:00:02,000: R: release(06): 02 FF 03 08 01 06 4D "})
        window->Capi20L3Trace(0, QString::fromLatin1(line));
    window->HexData->FlushRows();
    window->HexData->SelectRow(0);
    QTreeWidgetItem* bearer = Node("IE: bearer capability");
    ASSERT_NE(bearer, nullptr);
    const bool wasExpanded = bearer->isExpanded();
    bearer->setExpanded(!wasExpanded);
    window->HexData->SelectRow(1);
    ASSERT_NE(Node("IE: bearer capability"), nullptr);
    EXPECT_EQ(Node("IE: bearer capability")->isExpanded(), !wasExpanded);
    // Another shape: the decoder's own choice.
    window->HexData->SelectRow(2);
    window->HexData->SelectRow(1);
    EXPECT_EQ(Node("IE: bearer capability")->isExpanded(), wasExpanded);
}

TEST_F(LinkedPanesTest, ALadderArrowSelectsItsRow)
{
    ASSERT_EQ(VsimTraceSetScenario(kScenario), 0u);
    VsimTraceSetPaced(0);
    window = std::make_unique<TfrmMain>(kSimLibrary);
    ASSERT_TRUE(PumpUntil([this] { return window->HexData->RowCount() >= kScenarioRows; }));
    window->resize(1200, 700);
    window->show();
    window->ShowCalls(true);
    window->CallsPanel->SelectCall(0); // rows 0, 1, 5, 6, 8, 9, 10
    TLadderView* ladder = window->CallsPanel->Ladder;
    ASSERT_EQ(ladder->Messages().size(), 7u);
    EXPECT_EQ(ladder->Messages()[2].Row, 5);
    const int lines = ladder->fontMetrics().height();
    const QPoint third(150, 10 + 2 * lines + 30 * 3);
    EXPECT_EQ(ladder->MessageAt(third), 2);
    EXPECT_EQ(ladder->MessageAt(QPoint(150, 2)), -1); // the title
    QTest::mouseClick(ladder, Qt::LeftButton, {}, third);
    EXPECT_EQ(window->HexData->SelectedRow(), 5);
    EXPECT_TRUE(window->HexData->Filtered()); // the call's rows still
}

} // namespace
