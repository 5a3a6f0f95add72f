#pragma once
// The "Findings" panel: the expert analysis of the trace's rows, one line
// per finding (severity, key, text, row), taken in as rows arrive; picking a
// line selects its row.

#include <QDockWidget>

#include <functional>
#include <memory>

class QTimer;
class QTreeWidget;
class TLogRows;
class TRowFindings;

class TFindingsPanel : public QDockWidget {
public:
    static constexpr int kRefreshMs = 250;

    // The rows' findings come from `findings`, shared with the list; both
    // must outlive the panel.
    TFindingsPanel(const TLogRows& rows, TRowFindings& findings, QWidget* parent = nullptr);
    ~TFindingsPanel() override;

    // Checks the rows added since the last refresh (done by itself every
    // kRefreshMs while the panel shows); rows that went start it afresh.
    void Refresh();
    // Empties the list: the rows went (cleared, or a log replaces them) and
    // their findings were cleared.
    void Restart();

    // The user picked the finding of a row (from 1).
    std::function<void(qsizetype number)> OnSelectRow;

    QTreeWidget* lvFindings = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const TLogRows& m_rows;
    TRowFindings& m_findings;
    uint64_t m_generation = 0;
    size_t m_listed = 0; // findings in the list
    QTimer* m_refresh = nullptr;
};
