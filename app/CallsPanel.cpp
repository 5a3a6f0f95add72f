/*
 * Builds the Calls dock: a tree view over TCallsModel, which shows the calls of a TCallIndex,
 * above a scrolling TLadderView with two export buttons. The index grows elsewhere. A timer that
 * runs only while the dock is visible calls Refresh, which brings the model's rows up to the index
 * and redraws the ladder when its call gained rows or vanished. Selecting a row draws its ladder
 * by decoding that call's rows again from TLogRows, and reports the pick through OnSelectCall.
 * ShowRecording swaps in a recording's model; picks then go to OnOpenRecordedCall, and the ladder
 * is left to the window.
 */
#include "CallsPanel.h"

#include "CallIndex.h"
#include "FrameDecoder.h"
#include "FieldTable.h"
#include "FrameFields.h"
#include "LadderView.h"
#include "LogRows.h"
#include "RecordingCalls.h"
#include "TraceLine.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr const char* kCaptions[] = {"Call", "Dir", "Calling", "Called", "Start", "Duration", "Cause"};
constexpr int kColumns = int(std::size(kCaptions));
// What each column must show whole at the panel's first width.
constexpr const char* kSamples[] = {"FF", "Dir", "0301234567", "0301234567", "00:00:00,000", "0:00.000",
                                    "16:Normal call clearing"};
// Added to each sample's text width to make room for the cell margins.
constexpr int kCellPadding = 14;

} // namespace

// Minutes are not wrapped into hours: 3 723 004 ms is 62 minutes, 3 seconds and 4 ms, shown as
// 62:03.004.
QString DurationText(int ms)
{
    if (ms < 0)
        return {};
    const int minutes = ms / 60000;
    const int seconds = ms / 1000 % 60;
    return QStringLiteral("%1:%2.%3")
        .arg(minutes)
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// Reads the index by reference and shows only m_shown calls, the count the view has been told
// about. Rows appear only through Refresh, inside the begin and end calls that Qt requires.
class TCallsModel : public QAbstractTableModel {
public:
    TCallsModel(const TCallIndex& calls, QObject* parent)
        : QAbstractTableModel(parent)
        , m_calls(calls)
    {
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_shown; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kColumns; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns)
            return QString::fromLatin1(kCaptions[section]);
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Both bounds are checked because, between a Clear of the index and the next Refresh,
        // m_shown can exceed the number of calls held.
        if (!index.isValid() || index.row() >= m_shown || size_t(index.row()) >= m_calls.Calls().size())
            return {};
        const TCall& call = m_calls.Calls()[size_t(index.row())];
        if (role == Qt::ToolTipRole)
            return QStringLiteral("%1 rows").arg(call.Rows.size());
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0: // as the summary shows it
            // Hex, padded to two digits and upper-cased: reference 5 shows as 05 and 0x1A3 as 1A3.
            return QStringLiteral("%1").arg(call.CallReference, 2, 16, QLatin1Char('0')).toUpper();
        case 1:
            return call.SetupDirection.isNull() ? QString() : QString(call.SetupDirection);
        case 2:
            return call.Calling;
        case 3:
            return call.Called;
        case 4:
            return call.Start;
        case 5:
            return DurationText(call.DurationMs());
        default:
            return call.Cause;
        }
    }

    // Follows the index: new calls are inserted, known ones repainted.
    void Refresh()
    {
        // An unchanged generation means nothing was sorted or cleared since the last look.
        if (m_generation == m_calls.Generation())
            return;
        m_generation = m_calls.Generation();
        const int count = int(m_calls.Calls().size());
        // Calls shrink only through a Clear of the index, so the whole model is reset rather than
        // rows being removed.
        if (count < m_shown) {
            beginResetModel();
            m_shown = count;
            endResetModel();
            return;
        }
        // Known calls may have gained a later time, digits or a cause, so every shown row is
        // repainted before new ones are inserted at the end.
        if (m_shown > 0)
            emit dataChanged(index(0, 0), index(m_shown - 1, kColumns - 1));
        if (count > m_shown) {
            beginInsertRows({}, m_shown, count - 1);
            m_shown = count;
            endInsertRows();
        }
    }

private:
    const TCallIndex& m_calls;
    int m_shown = 0;
    // All ones, so the first Refresh takes in the index unless the index's generation equals that
    // value.
    uint64_t m_generation = ~uint64_t(0);
};

TCallsPanel::TCallsPanel(const TCallIndex& calls, const TLogRows& rows, QWidget* parent)
    : QDockWidget(QStringLiteral("Calls"), parent)
    , m_calls(calls)
    , m_rows(rows)
{
    setObjectName(QStringLiteral("CallsPanel"));
    auto* body = new QSplitter(Qt::Vertical, this);
    body->setObjectName(QStringLiteral("CallsSplitter"));

    m_model = new TCallsModel(calls, this);
    lvCalls = new QTreeView(body);
    lvCalls->setObjectName(QStringLiteral("lvCalls"));
    lvCalls->setModel(m_model);
    lvCalls->setRootIsDecorated(false);
    lvCalls->setUniformRowHeights(true);
    lvCalls->setAllColumnsShowFocus(true);
    lvCalls->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvCalls->setSelectionMode(QAbstractItemView::SingleSelection);
    lvCalls->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvCalls->header()->setStretchLastSection(true);
    SizeColumns();
    // A click on the call already shown picks it again.
    connect(lvCalls, &QAbstractItemView::clicked, this, [this] {
        if (OnSelectCall && m_recording == nullptr)
            OnSelectCall(SelectedCall());
    });
    ConnectSelection();

    auto* pictureBox = new QWidget(body);
    auto* pictureLayout = new QVBoxLayout(pictureBox);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(pictureBox);
    Ladder = new TLadderView;
    scroll->setWidget(Ladder);
    // The ladder keeps its own size inside the scroll area, so a long call scrolls rather than
    // shrinks.
    scroll->setWidgetResizable(false);
    scroll->setBackgroundRole(QPalette::Base);
    auto* buttons = new QHBoxLayout;
    btSavePng = new QPushButton(QStringLiteral("Save PNG…"), pictureBox);
    btSavePng->setObjectName(QStringLiteral("btSavePng"));
    btSaveSvg = new QPushButton(QStringLiteral("Save SVG…"), pictureBox);
    btSaveSvg->setObjectName(QStringLiteral("btSaveSvg"));
    // No call is shown yet; ShowLadder enables both buttons once one is.
    btSavePng->setEnabled(false);
    btSaveSvg->setEnabled(false);
    buttons->addStretch(1);
    buttons->addWidget(btSavePng);
    buttons->addWidget(btSaveSvg);
    pictureLayout->addWidget(scroll, 1);
    pictureLayout->addLayout(buttons);
    connect(btSavePng, &QPushButton::clicked, this, [this] { Export(false); });
    connect(btSaveSvg, &QPushButton::clicked, this, [this] { Export(true); });

    body->addWidget(lvCalls);
    body->addWidget(pictureBox);
    body->setStretchFactor(0, 1);
    body->setStretchFactor(1, 2);
    setWidget(body);

    // The timer starts only in showEvent and stops in hideEvent, so a hidden panel does no
    // refreshing.
    m_refresh = new QTimer(this);
    m_refresh->setInterval(kRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, [this] { Refresh(); });
}

TCallsPanel::~TCallsPanel() = default;

void TCallsPanel::ConnectSelection()
{
    // A new model brings a new selection model.
    connect(lvCalls->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The connection is bound to the current selection model, so every setModel must be
        // followed by ConnectSelection.
        const QModelIndexList rows = lvCalls->selectionModel()->selectedRows();
        // In recording mode the list row goes to the window and the ladder is left untouched.
        if (m_recording != nullptr) {
            if (!rows.isEmpty() && OnOpenRecordedCall)
                OnOpenRecordedCall(rows.first().row());
            return;
        }
        const int call = SelectedCall();
        ShowLadder(call);
        if (OnSelectCall)
            OnSelectCall(call);
    });
}

void TCallsPanel::ShowRecording(TRecordingCalls* calls)
{
    // Passing the same model again does nothing, so the current selection is kept.
    if (calls == m_recording)
        return;
    m_recording = calls;
    if (calls != nullptr)
        lvCalls->setModel(calls);
    else
        lvCalls->setModel(m_model);
    ConnectSelection();
    SizeColumns();
    // The ladder is emptied because the list no longer shows the call it drew.
    ShowLadder(-1);
}

void TCallsPanel::SizeColumns()
{
    // A recording's columns are sized to what they hold. The trace's columns are sized to the
    // sample texts, since the trace's list may still be empty when sized.
    if (m_recording != nullptr) {
        for (int column = 0; column < m_recording->columnCount({}); ++column)
            lvCalls->resizeColumnToContents(column);
        return;
    }
    for (int column = 0; column < kColumns; ++column)
        lvCalls->header()->resizeSection(
            column, lvCalls->fontMetrics().horizontalAdvance(QString::fromLatin1(kSamples[column])) + kCellPadding);
}

int TCallsPanel::FullWidth() const
{
    // Sums the current section sizes; after SizeColumns, these are the widths of the sample texts.
    int width = 0;
    for (int column = 0; column < lvCalls->header()->count(); ++column)
        width += lvCalls->header()->sectionSize(column);
    // The list's frame and scroll bar, and the dock's own margins.
    return width + 2 * lvCalls->frameWidth() + lvCalls->style()->pixelMetric(QStyle::PM_ScrollBarExtent)
         + 2 * style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth) + 8;
}

void TCallsPanel::showEvent(QShowEvent* event)
{
    // Refreshing before the timer starts takes in what arrived while the panel was hidden, without
    // waiting kRefreshMs.
    Refresh();
    m_refresh->start();
    QDockWidget::showEvent(event);
}

void TCallsPanel::hideEvent(QHideEvent* event)
{
    m_refresh->stop();
    QDockWidget::hideEvent(event);
}

void TCallsPanel::Refresh()
{
    m_model->Refresh();
    // The ladder's call went with a Clear, or got new messages.
    if (m_ladderCall >= int(m_calls.Calls().size()))
        ShowLadder(-1);
    else if (m_ladderCall >= 0 && m_calls.Calls()[size_t(m_ladderCall)].Rows.size() != m_ladderRows)
        ShowLadder(m_ladderCall);
}

int TCallsPanel::SelectedCall() const
{
    if (m_recording != nullptr)
        return -1; // the list holds the recording's calls, not the trace's
    const QModelIndexList rows = lvCalls->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TCallsPanel::SelectCall(int call)
{
    if (m_recording != nullptr) {
        ShowLadder(call); // the list stays on the recording's call
        return;
    }
    // The model catches up first, so a call sorted since the last tick already has its row.
    m_model->Refresh();
    // The call shown may be picked again after its pick was dropped.
    if (call == SelectedCall()) {
        if (OnSelectCall)
            OnSelectCall(call);
        return;
    }
    // Clearing the selection fires the selection handler, which empties the ladder and reports -1
    // through OnSelectCall.
    if (call < 0 || call >= m_model->rowCount({})) {
        lvCalls->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(call, 0);
    // Selecting fires the selection handler, which draws the ladder and calls OnSelectCall.
    lvCalls->selectionModel()->setCurrentIndex(index,
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lvCalls->scrollTo(index);
}

void TCallsPanel::ShowLadder(int call)
{
    m_ladderCall = call;
    std::vector<TLadderMessage> messages;
    QString title;
    if (call >= 0 && size_t(call) < m_calls.Calls().size()) {
        const TCall& c = m_calls.Calls()[size_t(call)];
        // The row count drawn, which Refresh compares against to redraw when the call grows.
        m_ladderRows = c.Rows.size();
        // Example title: "Call 1A: 0301234567 → 0301234567 (16:Normal call clearing)". The numbers
        // part is left out when both numbers are empty, and the cause part when there is no cause.
        title = QStringLiteral("Call %1").arg(QStringLiteral("%1").arg(c.CallReference, 2, 16, QLatin1Char('0')).toUpper());
        if (!c.Calling.isEmpty() || !c.Called.isEmpty())
            title += QStringLiteral(": %1 \u2192 %2").arg(c.Calling, c.Called);
        if (!c.Cause.isEmpty())
            title += QStringLiteral(" (%1)").arg(c.Cause);
        messages.reserve(c.Rows.size());
        for (const qsizetype row : c.Rows) {
            const QByteArray octets = ParseDataColumn(m_rows.Field(row, TCallIndex::kDataColumn));
            static TFrameFields fields; // reused: the panel lives on the main thread
            CollectFields(reinterpret_cast<const uint8_t*>(octets.constData()), uint32_t(octets.size()), fields);
            // Each row's frame is decoded again from its data column. The message type octet is
            // masked to seven bits, and an absent type reads as 0.
            const TField* type = FindField(fields, FieldKey("q931.message_type"));
            const QByteArrayView direction = m_rows.Field(row, TCallIndex::kDirectionColumn);
            // A direction of exactly "T" marks a frame the trace sent; anything else is drawn as
            // received.
            messages.push_back({m_rows.Text(row, TCallIndex::kTimeColumn), direction == "T",
                                MessageTypeName(type ? uint8_t(type->number & 0x7F) : 0), row});
        }
    } else {
        m_ladderRows = 0;
    }
    Ladder->SetMessages(title, std::move(messages));
    btSavePng->setEnabled(call >= 0);
    btSaveSvg->setEnabled(call >= 0);
}

void TCallsPanel::Export(bool svg)
{
    // Without AskFileName nothing is saved; an empty file name means the dialog was cancelled.
    if (!AskFileName)
        return;
    const QString file = svg ? AskFileName(QStringLiteral("Save ladder as SVG"), QStringLiteral("svg"))
                             : AskFileName(QStringLiteral("Save ladder as PNG"), QStringLiteral("png"));
    if (file.isEmpty())
        return;
    if (svg)
        Ladder->SaveSvg(file);
    else
        Ladder->SavePng(file);
}
