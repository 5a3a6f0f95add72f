#pragma once
// The "Calls" panel: one line per call of the trace (call reference,
// direction of the SETUP, numbers, start, duration, cause), refreshed as rows
// arrive, and the ladder picture of the selected call with its export to PNG
// and SVG. A recording folder's calls may stand in the list instead: picking
// one asks the window to load its frames, and the ladder shows the trace's.

#include <QDockWidget>
#include <functional>

class QAbstractTableModel;
class QPushButton;
class QScrollArea;
class QTimer;
class QTreeView;
class TCallIndex;
class TCallsModel;
class TLadderView;
class TLogRows;
class TRecordingCalls;

class TCallsPanel : public QDockWidget {
public:
    static constexpr int kRefreshMs = 250;

    TCallsPanel(const TCallIndex& calls, const TLogRows& rows, QWidget* parent = nullptr);
    ~TCallsPanel() override;

    // Takes in what the index learnt since the last refresh (done by itself
    // every kRefreshMs while the panel shows).
    void Refresh();
    // The selected call, -1 when none.
    int SelectedCall() const;
    void SelectCall(int call);
    // The width that shows every column at its first width.
    int FullWidth() const;
    // Lists a recording's calls instead of the trace's; nullptr lists the
    // trace's again. The panel does not take the model over.
    void ShowRecording(TRecordingCalls* calls);
    TRecordingCalls* Recording() const { return m_recording; }
    // The ladder shows that call of the trace (-1: none).
    void ShowLadder(int call);

    // The user picked a call (-1: the selection went); also when the call
    // shown is picked again.
    std::function<void(int call)> OnSelectCall;
    // The user picked a call of the recording shown (its row in the list).
    std::function<void(int row)> OnOpenRecordedCall;
    // Runs a save dialog for a file with the suffix; "" when cancelled.
    std::function<QString(const QString& title, const QString& suffix)> AskFileName;

    QTreeView* lvCalls = nullptr;
    TLadderView* Ladder = nullptr;
    QPushButton* btSavePng = nullptr;
    QPushButton* btSaveSvg = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ConnectSelection();
    void SizeColumns();
    void Export(bool svg);

    const TCallIndex& m_calls;
    const TLogRows& m_rows;
    TCallsModel* m_model = nullptr;
    TRecordingCalls* m_recording = nullptr;
    QTimer* m_refresh = nullptr;
    int m_ladderCall = -1;
    size_t m_ladderRows = 0;
};

// "1:05.250" for 65 250 ms; "" for -1.
QString DurationText(int ms);
