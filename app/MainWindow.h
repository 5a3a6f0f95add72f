#pragma once
// TfrmMain: the tool's working window. It owns the CAPI component, opens the
// device and switches the D-channel trace on when it is created, shows one
// row per traced frame, decodes the selected row into the tree, saves and
// loads the rows as a log file, and blinks a tray icon while frames arrive.
// For the analysis of a trace it filters and searches the rows, sorts them
// into calls, copies rows and decodes, and remembers its layout.

#include "CallIndex.h"
#include "Fields.h"
#include "RowFindings.h"
#include "RowFrames.h"
#include "RowTime.h"
#include "TreeWidgetDecodeTree.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QAction;
class QSplitter;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class TAboutBox;
class TAboutCommandFilter;
class TCallsPanel;
class TFindingsPanel;
class TCapi20;
class TFilterBar;
class THexPane;
class TListGrid;
class TRecordingCalls;
class TSearchBar;
class TStatisticsWindow;
class TSessionLog;
class QTreeWidgetItem;

class TfrmMain : public QMainWindow {
public:
    // The default driver; the component maps it to the platform's CAPI library.
    static constexpr auto kDefaultDriver = "capi2032.dll";
    static constexpr auto kLogFileName = "vessik.log";
    static constexpr QChar kLogDelimiter = u';';
    static constexpr int kBlinkMs = 1000;
    static constexpr int kMaxRecentFiles = 8;
    // The list's narrow column that marks the rows with findings: the view
    // column after the stored four and "No.".
    static constexpr int kFindingsColumn = 5;

    // Where windows made from now on keep their layout (an INI file); none
    // by default, so a window that is not told remembers nothing.
    static void SetSettingsFile(const QString& fileName);
    static QString SettingsFile();
    // Where windows made from now on keep the sessions of their live traces;
    // none by default, so a window that is not told writes none.
    static void SetStateFolder(const QString& folder);
    static QString StateFolder();
    // The file this window's live rows go to; "" before the first.
    QString SessionFile() const;

    explicit TfrmMain(const QString& driver = QString::fromLatin1(kDefaultDriver), QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The about box the "&About" command shows; created after the window.
    void SetAboutBox(TAboutBox* aboutBox) { m_aboutBox = aboutBox; }
    TAboutBox* AboutBox() const { return m_aboutBox; }

    // Clears, then loads a log file; false when it could not be read.
    bool LoadLog(const QString& fileName);
    bool SaveLog(const QString& fileName);
    // Files loaded or saved, the newest first.
    QStringList RecentFiles() const { return m_recentFiles; }
    // The folder the file dialogs start in: that of the last file loaded or
    // saved; "" before the first.
    QString LastFolder() const { return m_lastFolder; }

    // The save and open dialogs, configured but not run.
    std::unique_ptr<QFileDialog> CreateSaveDialog();
    std::unique_ptr<QFileDialog> CreateOpenDialog();
    std::unique_ptr<QFileDialog> CreateRecordingDialog();

    // A recording folder of vessik-cli record: the Calls panel lists its
    // calls; opening one of them (its row there) loads that call's frames
    // in place of the rows. False (and a word in the status bar) when the
    // folder holds no readable recording or the call cannot be read.
    bool OpenRecording(const QString& folder);
    bool OpenRecordedCall(int row);
    // The Calls panel lists the trace's calls again.
    void CloseRecording();
    TRecordingCalls* Recording() const { return m_recording; }
    // Runs a dialog and returns the chosen file, "" when cancelled. Replaceable
    // so that the dialogs need no user in tests.
    std::function<QString(QFileDialog&)> RunFileDialog;

    // The tray image shown (0 = idle, 1 = activity), also without a tray.
    int TrayImage() const { return m_trayImage; }
    QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }

    // Handlers.
    void btClearClick();
    void btSaveClick();
    void btSaveMouseUp(Qt::MouseButton button);
    void OpenLogClick();
    void OpenRecordingClick();
    void btStopClick();
    void btL2DisplayClick();
    void Capi20L3Trace(uint32_t PLCI_NCCI, const QString& Info);
    void HexDataClick();
    void HexDataSelectItem(qsizetype row, bool selected);
    void HexDataChange();
    void ActionTimerTimer();
    void TrayIconDblClick();
    void Exit1Click();
    void ShowAboutCommand();

    // Filter bar, find bar and the Calls panel.
    void ShowFilterBar();
    void CloseFilterBar();
    void ApplyFilter();
    void ShowSearchBar();
    // Selects the next (previous) shown row that holds the find bar's text;
    // false when none does.
    bool FindNext(bool backwards = false);
    void ShowCalls(bool show);
    void CallsPanelSelectCall(int call);
    // The call whose rows are emphasised, -1 when none.
    int EmphasisedCall() const { return m_emphasisedCall; }
    const TCallIndex& Calls() const { return m_calls; }

    // The packet-list basics: how Time shows, the reference row (Ctrl+T),
    // going to a row by its number (Ctrl+G) and marked rows (Ctrl+M).
    void SetTimeFormat(TTimeFormat format);
    TTimeFormat TimeFormat() const { return m_timeFormat; }
    // Makes the selected row the time reference (again: no reference).
    void SetTimeReference();
    qsizetype ReferenceRow() const { return m_referenceRow; }
    // The Time column's text for a shown row, as the format shows it.
    QString ShownTime(qsizetype shownRow) const;
    // Selects the row with that number (from 1); false when there is no such
    // row or the filter hides it (the status bar says which).
    bool GoToRow(qsizetype number);
    void GoToRowClick();
    // Asks for a row number; none when cancelled. Replaceable for tests.
    std::function<std::optional<qsizetype>(qsizetype count)> AskRowNumber;
    void ToggleMark();
    const std::set<qsizetype>& MarkedRows() const { return m_marks; }
    // Selects the next (previous) shown marked row; false when none.
    bool NextMarked(bool backwards = false);
    bool SaveMarkedRows(const QString& fileName);
    void SaveMarkedClick();

    // Custom columns: a field's values per row, by the field's key; false
    // (and a word in the status bar) for a key no field has.
    bool AddCustomColumn(const QString& key);
    void AddCustomColumnClick();
    void SetCustomColumns(const QStringList& keys);
    QStringList CustomColumns() const { return m_customColumns; }
    void ShowColumn(int column, bool show);
    // Asks for a field key; none when cancelled. Replaceable for tests.
    std::function<std::optional<QString>()> AskFieldKey;

    // The statistics window (Ctrl+Shift+S), made when first asked for.
    void ShowStatistics();
    TStatisticsWindow* Statistics() const { return m_statistics; }

    // What the copy commands put on the clipboard.
    QString SelectedRowsText() const;
    QString ShownRowsText() const;
    QString DecodeText() const;
    static QString NodeText(const QTreeWidgetItem* item, bool withChildren);
    void CopyRows();
    void CopyShownRows();
    void CopyNode(bool withChildren);
    void CopyDecode();

    // The text of the status bar: rows shown and in all, and whether the
    // trace runs; empty while nothing was traced (as on a first start).
    QString StatusText() const;
    // True while the list follows new rows to its end.
    bool FollowsRows() const { return m_followRows; }
    // The window's context menu: the "&About" command.
    QMenu* createPopupMenu() override;

    // Components, by their names in the window.
    std::unique_ptr<TCapi20> Capi20;
    QToolBar* ToolBar1 = nullptr;
    QToolButton* btClear = nullptr;
    QToolButton* btSave = nullptr;
    QToolButton* btStop = nullptr;
    QToolButton* btL2Display = nullptr;
    QSplitter* Splitter1 = nullptr;
    TListGrid* HexData = nullptr;
    QTreeWidget* DecodeTree = nullptr;
    QSplitter* DecodePane = nullptr; // the tree over the hex pane
    THexPane* HexPane = nullptr;
    QFrame* Panel1 = nullptr;
    QLineEdit* edtData = nullptr;
    QMenu* TrayPopupMenu = nullptr;
    QAction* Restore1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* About1 = nullptr;
    QTimer* ActionTimer = nullptr;
    TFilterBar* FilterBar = nullptr;
    TSearchBar* SearchBar = nullptr;
    TCallsPanel* CallsPanel = nullptr;
    TFindingsPanel* FindingsPanel = nullptr;
    QMenu* SaveMenu = nullptr;
    QAction* actLoad = nullptr;
    QAction* actOpenRecording = nullptr;
    QAction* actCalls = nullptr;
    QAction* actFindings = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblEmptyHint = nullptr; // over the empty list: how to open a file

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(const QString& driver);
    void CreateToolBar();
    void CreateTraceView();
    void CreateTray();
    void SetTrayImage(int image);
    void DecodeRow(qsizetype row);
    // The hex pane highlights the octets of the tree's current node.
    void ShowNodeOctets();
    void SelectNodeAtOctet(int offset);
    void ReportFailure(const QString& text);
    // The caption names the file the rows came from ("" for none).
    void SetFileCaption(const QString& fileName);
    // A file loaded or saved: recent files, last folder, caption.
    void Remember(const QString& fileName);
    void UpdateEmptyHint();
    // Data takes the list's width beyond the other columns; Message grows to
    // its texts in Layer 2 mode.
    void StretchDataColumn();
    void FitMessageColumn();
    // The tool bar and hints as the device and the trace are.
    void UpdateTraceState();
    void CreateAnalysis();
    void CreateContextMenus();
    void CreateRowCommands();
    void CreateColumns();
    void FillColumnMenu(QMenu& menu);
    QString FieldValueOfRow(qsizetype row, TFieldId id);
    // The worst severity of a stored row's findings; none without findings.
    std::optional<TSeverity> WorstFinding(qsizetype row);
    void AddRowCommands(QMenu& menu);
    void ScheduleStatus();
    void UpdateStatus();
    void AddRecentFile(const QString& fileName);
    void FillSaveMenu();
    void FillSessionsMenu(QMenu& menu);
    void ShowHint(QObject* button, const QPoint& at);
    void HighlightInTree(const QString& text);
    // The Calls panel's pick is dropped; the panel shows the row's call.
    void DropPanelCall();
    // The Calls panel shows the call of the row (unless a call is picked).
    void ShowCallOfRow(qsizetype row);
    // The decoded row is filtered out: the tree says so.
    void ShowRowNotShown();
    int CallsPanelWidth() const;
    void RestoreSettings();
    void SaveSettings() const;

    std::unique_ptr<TTreeWidgetDecodeTree> m_decodeTree;
    TAboutCommandFilter* m_aboutFilter = nullptr;
    TAboutBox* m_aboutBox = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QList<QIcon> m_trayImages;
    int m_trayImage = 0;
    bool m_followRows = true;
    bool m_holdRows = false; // a row the user selected keeps the list where it is
    TCallIndex m_calls;
    TRowFrames m_frames; // the rows' octets, read once for the filter's expressions
    TRowFindings m_findings; // the expert analysis's, for the panel, the list and filters
    int m_emphasisedCall = -1;
    int m_panelCall = -1;   // the call picked in the Calls panel
    int m_oneCall = -1;     // the call "This call" of the filter bar stands for
    qsizetype m_decodedRow = -1; // the row the tree shows
    bool m_followingRow = false; // the Calls panel is being set to the row's call
    TTimeFormat m_timeFormat = TTimeFormat::AsLogged;
    qsizetype m_referenceRow = -1;
    std::set<qsizetype> m_marks; // stored rows the user marked
    QStringList m_customColumns;  // field keys
    TStatisticsWindow* m_statistics = nullptr;
    std::unique_ptr<TFrameFields> m_columnFields; // of the row last shown in a custom column
    qsizetype m_columnFieldsRow = -1;
    QStringList m_recentFiles;
    std::unique_ptr<TSessionLog> m_session;
    QString m_lastFolder;
    QString m_caption; // "Vessik: " and the manufacturer, without a file name
    QTimer* m_statusTimer = nullptr;
    bool m_callsSized = false; // the Calls panel got its first width
    TRecordingCalls* m_recording = nullptr; // the recording the Calls panel lists
};

// The log file a drop names: the first local file, "" when there is none.
QString DroppedLogFile(const QMimeData* mime);
