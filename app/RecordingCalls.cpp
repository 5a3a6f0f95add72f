/*
 * Presents a recording's calls as a flat table model. The constructor takes ownership of an opened
 * recording and reads the first page. Qt's fetchMore then reads further pages of kPageCalls from
 * the recording as the view reaches the end, appending them to m_calls, whose positions are the
 * table's rows. CallId and Capture go from a row to the recording by the call's id, with 0
 * standing for no call. data formats each column on demand from the stored call.
 */
#include "RecordingCalls.h"

#include "CauseDecoder.h"
#include "Recording.h"

#include <QDateTime>

namespace {

constexpr const char* kCaptions[] = {"Id", "Line", "Call", "Dir", "Calling", "Called", "Start", "Duration", "Cause"};
constexpr int kColumns = int(std::size(kCaptions));
constexpr uint8_t kExtensionBit = 0x80;

// Takes microseconds since the epoch and shows local time to the second. A value of 0 means no
// start and gives an empty text.
QString StartText(uint64_t timeUs)
{
    return timeUs == 0 ? QString()
                       : QDateTime::fromMSecsSinceEpoch(qint64(timeUs / 1000))
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// "1:05.250" as the trace's calls show it; empty while the call had no end.
QString DurationOf(const TRecordedCall& call)
{
    if (call.EndUs == 0)
        return {};
    // Worked example: 65 250 000 µs gives 65250 ms, which is 1 minute, 05 seconds and 250 ms,
    // shown as "1:05.250". Minutes are not capped at 59.
    const uint64_t ms = call.DurationUs() / 1000;
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000)
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString CauseOf(const TRecordedCall& call)
{
    if (!call.Cause)
        return {};
    // Causes below 0x80 get the extension bit set before the lookup, so 16 is looked up as 0x90.
    // Values of 0x80 and above, and values with no text, are shown as decimal numbers.
    const QString text = *call.Cause < kExtensionBit ? CauseText(uint8_t(*call.Cause | kExtensionBit)) : QString();
    return text.isEmpty() ? QString::number(*call.Cause) : text;
}

} // namespace

TRecordingCalls::TRecordingCalls(std::unique_ptr<TRecording> recording, QObject* parent)
    : QAbstractTableModel(parent)
    , m_recording(std::move(recording))
{
    fetchMore({});
}

TRecordingCalls::~TRecordingCalls() = default;

QString TRecordingCalls::Folder() const
{
    return m_recording->Folder();
}

int64_t TRecordingCalls::CallId(int row) const
{
    // Rows out of range, negative ones included, give 0.
    return row >= 0 && size_t(row) < m_calls.size() ? m_calls[size_t(row)].Id : 0;
}

TCallCapture TRecordingCalls::Capture(int row)
{
    const int64_t id = CallId(row);
    // A row with no call gives a capture that carries only this error text, without asking the
    // recording.
    if (id == 0) {
        TCallCapture none;
        none.Error = QStringLiteral("no such call");
        return none;
    }
    return m_recording->Capture(id);
}

int TRecordingCalls::Loaded() const
{
    return int(m_calls.size());
}

int TRecordingCalls::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_calls.size());
}

int TRecordingCalls::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant TRecordingCalls::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns)
        return QString::fromLatin1(kCaptions[section]);
    return {};
}

QVariant TRecordingCalls::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_calls.size())
        return {};
    const TRecordedCall& call = m_calls[size_t(index.row())];
    // Failed calls get a tooltip. Every role other than tooltip and display gives an empty value.
    if (role == Qt::ToolTipRole)
        return call.Failed() ? QStringLiteral("Failed") : QString();
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        return QString::number(call.Id);
    case 1:
        return call.Line;
    case 2: // as the trace's calls show a call reference
        // The call reference in upper-case hex with at least two digits: 10 gives "0A".
        return QStringLiteral("%1").arg(call.CallReference, 2, 16, QLatin1Char('0')).toUpper();
    case 3:
        return call.Direction;
    case 4:
        return call.Calling;
    case 5:
        return call.Called;
    case 6:
        return StartText(call.StartUs);
    case 7:
        return DurationOf(call);
    // Covers column 8, Cause.
    default:
        return CauseOf(call);
    }
}

bool TRecordingCalls::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void TRecordingCalls::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    std::vector<TRecordedCall> page = m_recording->Calls(m_calls.size(), kPageCalls);
    // A short page means the index is exhausted. A full page leaves m_atEnd false even when
    // nothing remains; the next fetch then reads an empty page and sets it.
    m_atEnd = page.size() < kPageCalls;
    if (page.empty())
        return;
    // The new rows are appended after those already loaded.
    beginInsertRows({}, int(m_calls.size()), int(m_calls.size() + page.size()) - 1);
    m_calls.insert(m_calls.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    endInsertRows();
}
