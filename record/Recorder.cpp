/*
 * Records live frames into the capture ring and follows every frame, live or replayed, through a
 * per-line analyzer and the call tracker. Ended calls, gaps and late verdicts wait in memory until
 * Commit flushes the captures, writes them to the index in one transaction, then appends the calls
 * as JSON lines to calls.jsonl. The constructor wires the tracker's and the ring's callbacks back
 * into this class, so ids, late findings, file events and disk state all pass through here. While
 * the index or calls.jsonl refuses writes, their data stays in memory up to fixed bounds and is
 * retried on each Commit.
 */
#include "Recorder.h"

#include "FrameFields.h"

#include <QDir>
#include <QJsonDocument>

namespace {

// Retention runs at least once per 60 s, given in microseconds, even when no capture file has
// finished.
constexpr uint64_t kRetentionEveryUs = 60ull * 1000000;

} // namespace

TRecorder::TRecorder(const TRecorderSettings& settings, TRecordClock clock)
    : m_settings(settings), m_clock(std::move(clock)), m_ring(settings.Folder, settings.Ring, m_clock),
      m_fields(std::make_unique<TFrameFields>())
{
    m_tracker.SetJudged(true);
    m_tracker.OnCallEnded = [this](TRecordedCall&& call) { CallEnded(std::move(call)); };
    // Ids come from m_nextId, which Open seeds from the index, so they continue after the calls
    // already written.
    m_tracker.NextId = [this] { return m_nextId++; };
    m_tracker.OnLateFinding = [this](int64_t id, uint32_t findings, const QString& verdict) {
        LateFinding(id, findings, verdict);
    };
    // A failure to index a new file is only reported; the capture is still written.
    m_ring.OnFileStarted = [this](const QString& file, uint64_t startUs) {
        if (!m_index.FileStarted(file, startUs) && OnMessage)
            OnMessage(m_index.ErrorString());
    };
    m_ring.OnFileFinished = [this](const QString& file, uint64_t endUs, uint64_t packets, uint64_t bytes) {
        m_index.FileFinished(file, endUs, packets, bytes);
        // Makes the next Commit apply retention at once instead of waiting for the minute.
        m_filesChanged = true;
    };
    m_ring.OnDiskState = [this](const QString& text) {
        // Empty text means the disk takes data again: a level 1 "note" with key record.disk_back;
        // otherwise a level 3 "error" with key record.disk_full.
        const QString message = text.isEmpty()
            ? QStringLiteral("recording again: the disk takes data again")
            : text + QStringLiteral("; frames are counted as lost until the disk takes data again");
        if (OnMessage)
            OnMessage(message);
        if (OnAlert)
            OnAlert({text.isEmpty() ? QStringLiteral("note") : QStringLiteral("error"), text.isEmpty() ? 1 : 3,
                     text.isEmpty() ? QStringLiteral("record.disk_back") : QStringLiteral("record.disk_full"), message,
                     QString(), 0, m_clock()});
    };
}

TRecorder::~TRecorder()
{
    Close();
}

bool TRecorder::Open()
{
    if (!QDir().mkpath(m_settings.Folder)) {
        m_error = QStringLiteral("cannot create the folder \"%1\"").arg(m_settings.Folder);
        return false;
    }
    if (!m_index.Open(m_settings.Folder)) {
        m_error = QStringLiteral("cannot open the index in \"%1\": %2").arg(m_settings.Folder, m_index.ErrorString());
        return false;
    }
    m_nextId = m_index.NextCallId();
    // m_open is set once the index is open, so Close still commits and closes the index when
    // calls.jsonl then fails to open.
    m_open = true;
    // Rebuilding writes only the index: calls.jsonl stays closed, and WriteCallLines then does
    // nothing.
    if (m_settings.IndexOnly)
        return true;
    m_callsFile.setFileName(QDir(m_settings.Folder).filePath(QLatin1String(kCallsFile)));
    if (!m_callsFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        m_error = QStringLiteral("cannot write \"%1\": %2").arg(m_callsFile.fileName(), m_callsFile.errorString());
        return false;
    }
    m_open = true;
    return true;
}

void TRecorder::AddLine(const QString& line)
{
    m_ring.AddLine(line);
}

TRecorder::TLineState& TRecorder::LineState(const QString& line)
{
    // Each line gets its analyzer on its first frame; the sink passes findings on a call to the
    // tracker, stamped with m_nowUs, the time of the frame being fed.
    const auto found = m_lines.find(line);
    if (found != m_lines.end())
        return found->second;
    TLineState& state = m_lines[line];
    state.Analysis = std::make_unique<TAnalyzer>();
    state.Analysis->SetFindingSink([this, line](const TFinding& finding) {
        const int level = int(finding.Severity());
        if (finding.place.kind == TFindingPlace::TKind::Call)
            m_tracker.Finding(line, finding.place.callReference, finding.place.flag != 0, level, m_nowUs);
        if (OnAlert)
            OnAlert({QString::fromUtf8(SeverityName(finding.Severity())), level, QString::fromUtf8(finding.Key()),
                     QString::fromStdString(finding.text), line,
                     finding.place.kind == TFindingPlace::TKind::Call ? finding.place.callReference : 0, m_nowUs});
    });
    return state;
}

void TRecorder::Frame(const QString& line, uint64_t timeUs, bool sent, const uint8_t* frame, uint32_t length)
{
    TLineState& state = LineState(line);
    // The side guess sees the frame before ThisSide is read for the ring and the tracker.
    state.Side.See(frame, length, sent);
    TPacketPlace place;
    const QByteArrayView octets(reinterpret_cast<const char*>(frame), qsizetype(length));
    if (!m_ring.Write(line, timeUs, sent, state.Side.ThisSide(), octets, place))
        place = TPacketPlace();
    Follow(line, state, timeUs, sent, frame, length, place);
}

void TRecorder::Replay(const QString& line, uint64_t timeUs, bool sent, const uint8_t* frame, uint32_t length,
                       const TPacketPlace& place)
{
    TLineState& state = LineState(line);
    state.Side.See(frame, length, sent);
    Follow(line, state, timeUs, sent, frame, length, place);
}

void TRecorder::ReplayFile(const QString& file, uint64_t startUs, uint64_t endUs, uint64_t packets, uint64_t bytes)
{
    // A replayed file is already complete, so its start and end are indexed together.
    if (!m_index.FileStarted(file, startUs) || !m_index.FileFinished(file, endUs, packets, bytes)) {
        if (OnMessage)
            OnMessage(m_index.ErrorString());
    }
}

void TRecorder::Follow(const QString& line, TLineState& state, uint64_t timeUs, bool sent, const uint8_t* frame,
                       uint32_t length, const TPacketPlace& place)
{
    ++m_frames;
    m_nowUs = timeUs;
    CollectFields(frame, length, *m_fields);
    // The analysis first: its findings on this frame count for a call that it ends.
    const std::string time = state.Clock.Text(timeUs).toStdString();
    state.Analysis->Feed({++state.Rows, time, sent ? 'T' : 'R', frame, length}, *m_fields);
    m_tracker.Frame(line, timeUs, sent, state.Side.ThisSide(), *m_fields, place);
    // Once 512 calls wait, the batch is written here; while the index is failing, they wait for
    // the next explicit Commit.
    if (m_batch.size() >= kBatchCalls && !m_indexFailing)
        Commit();
}

void TRecorder::Gap(const QString& line, uint64_t fromUs, uint64_t toUs, uint64_t lost, const QString& reason)
{
    m_ring.WriteGap(line, fromUs, toUs, lost, reason);
    // The gap goes into the capture at once and into the index with the next batch.
    m_gaps.push_back({line, fromUs, toUs, lost, reason});
}

void TRecorder::LineLost(const QString& line)
{
    m_tracker.FinishLine(line);
    // What the analysis held of the line is over too; its clock starts afresh.
    if (const auto found = m_lines.find(line); found != m_lines.end())
        found->second.Analysis->Finish();
}

void TRecorder::CallEnded(TRecordedCall&& call)
{
    ++m_calls;
    // Once 65536 calls wait, further calls are counted but reach neither the index nor
    // calls.jsonl.
    if (m_batch.size() >= kMaxWaiting) {
        ++m_droppedCalls; // the index has been refusing for long: keep memory bounded
        return;
    }
    m_batch.push_back(std::move(call));
}

void TRecorder::LateFinding(int64_t id, uint32_t findings, const QString& verdict)
{
    // Still waiting for the index: its record is not out yet and takes the count.
    for (TRecordedCall& call : m_batch) {
        if (call.Id == id) {
            call.Findings = findings;
            call.Verdict = verdict;
            return;
        }
    }
    // Written already: the index is brought up to date with the next batch
    // (calls.jsonl keeps the call as it ended).
    if (!m_updates.empty() && m_updates.back().Id == id)
        m_updates.back() = {id, findings, verdict};
    else if (m_updates.size() < kMaxWaiting)
        m_updates.push_back({id, findings, verdict});
}

bool TRecorder::WriteBatch()
{
    if (m_batch.empty() && m_gaps.empty() && m_updates.empty())
        return true;
    if (!m_index.AddBatch(m_batch, m_gaps, m_updates)) {
        // Reported only when the index starts failing, not on every retry.
        if (!m_indexFailing && OnMessage)
            OnMessage(QStringLiteral("cannot write the index: %1; its calls are kept until it can")
                          .arg(m_index.ErrorString()));
        m_indexFailing = true;
        return false;
    }
    if (m_indexFailing && OnMessage)
        OnMessage(QStringLiteral("the index is written again"));
    m_indexFailing = false;
    // Lines are built only after the index has accepted the batch, so calls.jsonl holds no call
    // that the index lacks.
    for (const TRecordedCall& call : m_batch)
        m_unwrittenLines += QJsonDocument(CallToJson(call)).toJson(QJsonDocument::Compact) + '\n';
    WriteCallLines();
    std::vector<TRecordedCall> done;
    done.swap(m_batch);
    m_gaps.clear();
    m_updates.clear();
    if (OnCall)
        for (const TRecordedCall& call : done)
            OnCall(call);
    return true;
}

void TRecorder::WriteCallLines()
{
    if (!m_callsFile.isOpen() || m_unwrittenLines.isEmpty())
        return;
    // The size before the write marks where to cut back if the write fails. Example: a 1000-octet
    // file, a 300-octet write failing after 120 octets: the file is cut back to 1000 and all 300
    // octets wait.
    const qint64 size = m_callsFile.size();
    if (m_callsFile.write(m_unwrittenLines) == m_unwrittenLines.size() && m_callsFile.flush()) {
        m_unwrittenLines.clear();
        if (m_callsFailing && OnMessage)
            OnMessage(QStringLiteral("\"%1\" is written again").arg(m_callsFile.fileName()));
        m_callsFailing = false;
        return;
    }
    // A line cut short would spoil every line after it: the file ends where
    // this write began, and the lines wait for the disk (a bounded while).
    if (!m_callsFailing && OnMessage)
        OnMessage(QStringLiteral("cannot write \"%1\": %2; its lines are kept until it can")
                      .arg(m_callsFile.fileName(), m_callsFile.errorString()));
    m_callsFailing = true;
    m_callsFile.close();
    // Reopened for reading and writing so that resize can cut back the partial line.
    m_callsFile.open(QIODevice::ReadWrite | QIODevice::Append);
    m_callsFile.resize(size);
    // Beyond 16 MiB of waiting lines, they are all dropped.
    if (m_unwrittenLines.size() > kMaxUnwrittenLines) {
        if (OnMessage)
            OnMessage(QStringLiteral("\"%1\" could not be written for long: lines of calls dropped (they stay in the index)")
                          .arg(m_callsFile.fileName()));
        m_unwrittenLines.clear();
    }
}

bool TRecorder::Commit()
{
    const uint64_t now = m_clock();
    // Frames reach the files before the index names them.
    bool ok = m_ring.Flush();
    // Sweep can end calls whose time is up; they join the batch before it is written below.
    m_tracker.Sweep(now);
    WriteCallLines(); // lines the disk refused before
    // WriteBatch runs even if the flush failed; the result is false if either step failed.
    ok = WriteBatch() && ok;
    if (!m_settings.IndexOnly && (m_filesChanged || now >= m_lastRetentionUs + kRetentionEveryUs)) {
        m_filesChanged = false;
        m_lastRetentionUs = now;
        const QStringList removed = ApplyRetention(m_settings.Folder, m_settings.Retention, now, m_ring.CurrentFile());
        if (!removed.isEmpty())
            m_index.FilesRemoved(removed);
    }
    return ok;
}

void TRecorder::Reopen()
{
    // Buffered data is written before the ring and calls.jsonl move to fresh files.
    Commit();
    m_ring.Reopen();
    m_callsFile.close();
    m_callsFile.open(QIODevice::WriteOnly | QIODevice::Append);
}

void TRecorder::Close()
{
    if (!m_open)
        return;
    m_open = false;
    // Ending every call and finishing every analyzer fills the batch and the updates, which the
    // first Commit writes.
    m_tracker.FinishAll();
    for (auto& [line, state] : m_lines)
        state.Analysis->Finish();
    Commit();
    m_ring.Close();
    // A second Commit writes whatever closing the ring added, before the index closes.
    Commit();
    m_index.Close();
    m_callsFile.close();
}
