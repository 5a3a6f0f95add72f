#include "MainWindow.h"

#include "AboutBox.h"
#include "AboutCommand.h"
#include "CallsPanel.h"
#include "CaptureFiles.h"
#include "CaptureReader.h"
#include "FilterBar.h"
#include "HexPane.h"
#include "FrameDecoder.h"
#include "Icons.h"
#include "ListGrid.h"
#include "LogFile.h"
#include "RowColours.h"
#include "SearchBar.h"
#include "SessionFiles.h"
#include "TFCapi20.h"
#include "TraceLine.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Tool-bar buttons: caption, hint, image, check button.
struct TToolButtonEntry {
    const char* name;
    const char* caption;
    const char* hint;
    TToolImage image;
    bool checkable;
};

constexpr TToolButtonEntry kToolButtons[] = {
    {"btClear", "Clear", "Clear trace", TToolImage::Clear, false},
    {"btSave", "Save", "Save trace", TToolImage::Save, false},
    {"btStop", "Stop", "Stop tracing", TToolImage::Stop, true},
    {"btL2Display", "Layer 2", "Layer 2 details", TToolImage::Layer2, true},
};

// The widths suit a small dialog font. Where the desktop's font is larger a
// column grows until its sample fits: a time stamp and the longest message
// name are read whole; Data is read in edtData.
struct TColumnSpec {
    const char* caption;
    int width;
    const char* sample;
};

constexpr TColumnSpec kColumns[] = {{"Time", 72, "00:00:00,000"},
                                    {"T/R", 40, nullptr},
                                    {"Message", 132, "connect acknowledge(05)"},
                                    {"Data", 256, nullptr}};
constexpr int kCellPadding = 24; // the cell's margins and focus frame

constexpr int kHexDataWidth = 297;

QString& SettingsFileName()
{
    static QString name;
    return name;
}

QString& StateFolderName()
{
    static QString name;
    return name;
}

QString DefaultRunFileDialog(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

QString DroppedLogFile(const QMimeData* mime)
{
    if (mime == nullptr || !mime->hasUrls())
        return {};
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    return {};
}

TfrmMain::TfrmMain(const QString& driver, QWidget* parent)
    : QMainWindow(parent)
    , RunFileDialog(DefaultRunFileDialog)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Vessik"));
    setWindowIcon(ProgramIcon());
    setAcceptDrops(true);
    resize(680, 442);

    // The component with the settings of this window: tracing only.
    Capi20 = std::make_unique<TCapi20>(this);
    Capi20->setIncomingCalls({});
    Capi20->setCIP(TCIPType::CIPData_X75);
    Capi20->setController(1);
    Capi20->setInfoMsg({});
    Capi20->setWideband(false);
    Capi20->setPresentation(true);
    Capi20->setHandsetCall(false);
    Capi20->setBufferOutData(true);
    Capi20->setDirectInData(true);
    Capi20->setPowerManagement(false);
    Capi20->setPrefixNational(QStringLiteral("0"));
    Capi20->setPrefixInternational(QStringLiteral("00"));
    Capi20->setDoRegisterRequestRecipient(true);
    Capi20->OnL3Trace = [this](uint32_t plciNcci, const QString& info) { Capi20L3Trace(plciNcci, info); };

    CreateToolBar();
    CreateTraceView();
    CreateTray();

    ActionTimer = new QTimer(this);
    ActionTimer->setObjectName(QStringLiteral("ActionTimer"));
    ActionTimer->setInterval(kBlinkMs);
    connect(ActionTimer, &QTimer::timeout, this, [this] { ActionTimerTimer(); });

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setFixedHeight(19);

    // Ctrl+S and Ctrl+O as users expect them; F1 asks for the about box.
    auto* save = new QShortcut(QKeySequence::Save, this);
    connect(save, &QShortcut::activated, this, [this] { btSaveClick(); });
    auto* open = new QShortcut(QKeySequence::Open, this);
    connect(open, &QShortcut::activated, this, [this] { OpenLogClick(); });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { PostSysCommand(this, kAboutCommand); });

    About1 = new QAction(QString::fromLatin1(kAboutCaption), this);
    About1->setObjectName(QStringLiteral("About1"));
    connect(About1, &QAction::triggered, this, [this] { PostSysCommand(this, kAboutCommand); });

    if (!StateFolder().isEmpty()) {
        TSessionLog::RemoveOld(StateFolder(), QDateTime::currentDateTime());
        m_session = std::make_unique<TSessionLog>(StateFolder());
    }
    CreateAnalysis();
    CreateRowCommands();
    CreateColumns();
    FormCreate(driver);
    RestoreSettings();
}

void TfrmMain::SetSettingsFile(const QString& fileName)
{
    SettingsFileName() = fileName;
}

QString TfrmMain::SettingsFile()
{
    return SettingsFileName();
}

void TfrmMain::SetStateFolder(const QString& folder)
{
    StateFolderName() = folder;
}

QString TfrmMain::StateFolder()
{
    return StateFolderName();
}

QString TfrmMain::SessionFile() const
{
    return m_session ? m_session->FileName() : QString();
}

TfrmMain::~TfrmMain()
{
    Capi20->CloseDevice(); // does nothing when the close already did it
    Capi20->OnL3Trace = nullptr;
    // The list paints while its widgets are taken down, after this window's
    // own members are gone: its rows must no longer ask for the call in view.
    if (auto* rows = dynamic_cast<TTraceRowDelegate*>(HexData->itemDelegate())) {
        rows->Emphasised = nullptr;
        rows->Marked = nullptr;
        rows->ShownTime = nullptr;
        rows->FindingMark = nullptr;
    }
    // Nor its columns for their rows' fields and findings.
    HexData->SetExtraColumns({});
    // QWidget's destructor hides the children, and a hidden dock or list
    // still signals: nothing it sends may reach this window's slots, which
    // would run on a window already taken apart down to its QWidget.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

void TfrmMain::CreateToolBar()
{
    ToolBar1 = addToolBar(QStringLiteral("CoolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);

    const QList<QPixmap> images = ToolBarImages();
    for (const TToolButtonEntry& entry : kToolButtons) {
        auto* button = new QToolButton(ToolBar1);
        button->setObjectName(QString::fromLatin1(entry.name));
        button->setText(QString::fromLatin1(entry.caption));
        button->setToolTip(QString::fromLatin1(entry.hint));
        button->setIcon(QIcon(images.value(int(entry.image))));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(entry.checkable);
        button->setMinimumSize(42, 52);
        button->setAutoRaise(true);
        // A right click belongs to the button (it loads on Save), not to a menu.
        button->setContextMenuPolicy(Qt::PreventContextMenu);
        ToolBar1->addWidget(button);
        if (entry.image == TToolImage::Clear)
            btClear = button;
        else if (entry.image == TToolImage::Save)
            btSave = button;
        else if (entry.image == TToolImage::Stop)
            btStop = button;
        else
            btL2Display = button;
    }
    connect(btClear, &QToolButton::clicked, this, [this] { btClearClick(); });
    connect(btSave, &QToolButton::clicked, this, [this] { btSaveClick(); });
    connect(btStop, &QToolButton::clicked, this, [this] { btStopClick(); });
    connect(btL2Display, &QToolButton::clicked, this, [this] { btL2DisplayClick(); });
    btSave->installEventFilter(this);
    for (QToolButton* button : {btClear, btSave, btStop, btL2Display})
        button->installEventFilter(this);
    ToolBar1->installEventFilter(this);
}

void TfrmMain::CreateTraceView()
{
    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Splitter1 = new QSplitter(Qt::Horizontal, client);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setOpaqueResize(true);
    Splitter1->setChildrenCollapsible(false);

    HexData = new TListGrid(Splitter1);
    HexData->setObjectName(QStringLiteral("HexData"));
    for (const TColumnSpec& column : kColumns) {
        int width = column.width;
        if (column.sample != nullptr)
            width = std::max(width, HexData->fontMetrics().horizontalAdvance(QString::fromLatin1(column.sample))
                                        + kCellPadding);
        HexData->AddColumn(QString::fromLatin1(column.caption), width);
    }
    // The designed width is the least the list gets: when the window narrows
    // (or a panel takes room), the tree gives way once the list is down to it.
    HexData->setMinimumWidth(kHexDataWidth);
    HexData->OnChange = [this] { HexDataChange(); };
    HexData->OnSelectItem = [this](qsizetype row, bool selected) { HexDataSelectItem(row, selected); };
    connect(HexData, &QAbstractItemView::clicked, this, [this] { HexDataClick(); });
    // Follow new rows while the list is scrolled to its end; leave the user
    // where he is when he scrolled up to read.
    QAbstractItemModel* model = HexData->model();
    // A row the user selected holds the list until he goes back to the end.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        const QScrollBar* bar = HexData->verticalScrollBar();
        m_followRows = bar->value() >= bar->maximum() && !m_holdRows;
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_followRows)
            HexData->scrollToBottom();
    });

    // The tree over the frame's octets: what a node shows, and where.
    DecodePane = new QSplitter(Qt::Vertical, Splitter1);
    DecodePane->setObjectName(QStringLiteral("DecodePane"));
    DecodePane->setChildrenCollapsible(false);
    DecodeTree = new QTreeWidget(DecodePane);
    DecodeTree->setObjectName(QStringLiteral("DecodeTree"));
    DecodeTree->setHeaderHidden(true);
    DecodeTree->setIndentation(19);
    DecodeTree->setMinimumSize(64, 64);
    DecodeTree->setUniformRowHeights(true);
    DecodeTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    DecodeTree->header()->setStretchLastSection(false);
    m_decodeTree = std::make_unique<TTreeWidgetDecodeTree>(*DecodeTree);

    // The empty list says how to fill it.
    lblEmptyHint = new QLabel(QStringLiteral("Drop a log or capture file here, or press Ctrl+O"), HexData->viewport());
    lblEmptyHint->setObjectName(QStringLiteral("lblEmptyHint"));
    lblEmptyHint->setAlignment(Qt::AlignCenter);
    lblEmptyHint->setWordWrap(true);
    lblEmptyHint->setForegroundRole(QPalette::PlaceholderText);
    lblEmptyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    HexData->viewport()->installEventFilter(this);

    Splitter1->addWidget(HexData);
    HexPane = new THexPane(DecodePane);
    DecodePane->addWidget(DecodeTree);
    DecodePane->addWidget(HexPane);
    DecodePane->setStretchFactor(0, 3);
    DecodePane->setStretchFactor(1, 1);
    Splitter1->addWidget(DecodePane);
    // Extra width goes to the list, where Data is cut off first.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // The designed pane shows Time, T/R and Message whole; it widens by as
    // much as those columns grew for the font.
    int grown = 0;
    for (int column = 0; column < 3; ++column)
        grown += HexData->columnWidth(column) - kColumns[column].width;
    const int paneWidth = kHexDataWidth + grown;
    Splitter1->setSizes({paneWidth, std::max(680 - paneWidth, 300)});
    layout->addWidget(Splitter1, 1);

    // The filter and find bars stay hidden until asked for (Ctrl+L, Ctrl+F).
    FilterBar = new TFilterBar(client);
    FilterBar->hide();
    SearchBar = new TSearchBar(client);
    SearchBar->hide();
    layout->insertWidget(0, FilterBar);
    layout->insertWidget(1, SearchBar);

    Panel1 = new QFrame(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(35);
    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(7, 7, 7, 5);
    edtData = new QLineEdit(Panel1);
    edtData->setObjectName(QStringLiteral("edtData"));
    edtData->setReadOnly(true);
    panelLayout->addWidget(edtData);
    layout->addWidget(Panel1);

    setCentralWidget(client);
}

void TfrmMain::CreateTray()
{
    const QList<QPixmap> images = TrayImages();
    for (const QPixmap& image : images)
        m_trayImages.append(QIcon(image));

    TrayPopupMenu = new QMenu(this);
    TrayPopupMenu->setObjectName(QStringLiteral("TrayPopupMenu"));
    Restore1 = TrayPopupMenu->addAction(QStringLiteral("&Restore"));
    Restore1->setObjectName(QStringLiteral("Restore1"));
    Exit1 = TrayPopupMenu->addAction(QStringLiteral("&Exit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    connect(Restore1, &QAction::triggered, this, [this] { TrayIconDblClick(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });

    // Without a system tray the window simply has no tray icon; the images
    // are still followed so a tray that the desktop offers later is not needed.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_trayIcon = new QSystemTrayIcon(m_trayImages.value(0), this);
    m_trayIcon->setObjectName(QStringLiteral("TrayIcon"));
    m_trayIcon->setToolTip(QStringLiteral("Vessik"));
    m_trayIcon->setContextMenu(TrayPopupMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            TrayIconDblClick();
    });
    m_trayIcon->show();
}

void TfrmMain::FormCreate(const QString& driver)
{
    // The "&About" command reaches the application-wide filter.
    m_aboutFilter = new TAboutCommandFilter(this);
    m_aboutFilter->OnAbout = [this] { ShowAboutCommand(); };
    qApp->installEventFilter(m_aboutFilter);

    Capi20->OpenDevice(driver); // without a device the window still runs
    Capi20->StartTrace();
    SetTrayImage(0);
    setWindowTitle(windowTitle() + QStringLiteral(": ") + Capi20->GetManufacturer());
    m_caption = windowTitle();
    UpdateTraceState();
}

void TfrmMain::ShowAboutCommand()
{
    if (m_aboutBox != nullptr)
        m_aboutBox->ShowAbout();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    SaveSettings();
    Capi20->CloseDevice();
    if (m_session)
        m_session->Close();
    ActionTimer->stop();
    if (m_trayIcon != nullptr)
        m_trayIcon->hide();
    event->accept();
}

QMenu* TfrmMain::createPopupMenu()
{
    auto* menu = new QMenu(this);
    menu->addAction(About1);
    return menu;
}

void TfrmMain::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createPopupMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedLogFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    const QString file = DroppedLogFile(event->mimeData());
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    if (QFileInfo(file).isDir())
        OpenRecording(file);
    else
        LoadLog(file);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == HexData->viewport()) {
        if (event->type() == QEvent::Resize) {
            lblEmptyHint->setGeometry(HexData->viewport()->rect().adjusted(8, 8, -8, -8));
            StretchDataColumn();
        }
        return QMainWindow::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ToolTip) {
        ShowHint(watched, static_cast<QHelpEvent*>(event)->globalPos());
        return true;
    }
    if (watched == btSave && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton && btSave->rect().contains(mouse->position().toPoint())) {
            btSaveMouseUp(mouse->button());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
