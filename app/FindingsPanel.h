#pragma once
// The "Findings" panel: the expert analysis of the trace's rows, one line
// per finding (severity, key, text, row), taken in as rows arrive; picking a
// line selects its row.

#include <QDockWidget>

#include <functional>
#include <memory>

class QTimer;
class QTreeWidget;
class TAnalyzer;
class TLogRows;

class TFindingsPanel : public QDockWidget {
public:
    static constexpr int kRefreshMs = 250;

    explicit TFindingsPanel(const TLogRows& rows, QWidget* parent = nullptr);
    ~TFindingsPanel() override;

    // Checks the rows added since the last refresh (done by itself every
    // kRefreshMs while the panel shows); rows that went start it afresh.
    void Refresh();
    // Forgets every finding: the rows went (cleared, or a log replaces them).
    void Restart();

    // The user picked the finding of a row (from 1).
    std::function<void(qsizetype number)> OnSelectRow;

    QTreeWidget* lvFindings = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const TLogRows& m_rows;
    std::unique_ptr<TAnalyzer> m_analyzer;
    qsizetype m_checked = 0; // rows fed to the analysis
    QTimer* m_refresh = nullptr;
};
