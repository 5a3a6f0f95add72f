/*
 * Runs one child process per remote server and turns its standard output into callbacks. The
 * output has one tab-separated line per event: F for a frame, G for a gap, L for a lost line and R
 * for a ready line. The Relay*Line functions write the same format on the child's side, with the
 * frame in hex. When the child ends, each line it reported is reported lost, and a restart is
 * scheduled after a doubling pause, which Check acts on. The time until a known line is ready
 * again becomes a gap.
 */
#include "RelaySource.h"

#include <QList>

namespace {

constexpr qsizetype kMaxLine = 1 << 20; // a child that sends more without a line break is cut off

} // namespace

QByteArray RelayFrameLine(const QString& line, uint64_t timeUs, bool sent, const QByteArray& frame)
{
    // Fields are kind, line, time in microseconds, T for sent or R for received, and the frame in
    // hex. For example, received octets 01 02 at 5 µs on line x give the fields F, x, 5, R, 0102.
    return "F\t" + line.toUtf8() + '\t' + QByteArray::number(qulonglong(timeUs)) + '\t' + (sent ? "T" : "R") + '\t'
        + frame.toHex() + '\n';
}

QByteArray RelayGapLine(const QString& line, uint64_t fromUs, uint64_t toUs, const QString& reason)
{
    // Tabs and newlines in the reason become spaces, because they would split the fields or end
    // the record early.
    return "G\t" + line.toUtf8() + '\t' + QByteArray::number(qulonglong(fromUs)) + '\t'
        + QByteArray::number(qulonglong(toUs)) + '\t' + reason.toUtf8().replace('\n', ' ').replace('\t', ' ') + '\n';
}

QByteArray RelayLostLine(const QString& line)
{
    return "L\t" + line.toUtf8() + '\n';
}

QByteArray RelayReadyLine(const QString& line)
{
    return "R\t" + line.toUtf8() + '\n';
}

TRelaySource::TRelaySource(const QString& program, const QStringList& arguments, const QString& server,
                           TRecordClock clock)
    : m_program(program), m_arguments(arguments), m_server(server), m_clock(std::move(clock))
{
}

TRelaySource::~TRelaySource()
{
    Stop();
}

void TRelaySource::Start()
{
    m_stopping = false;
    m_partial.clear();
    m_lines.clear();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, [this] { Read(); });
    QObject::connect(m_process.get(), &QProcess::finished, [this] { Ended(); });
    QObject::connect(m_process.get(), &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            Ended();
    });
    m_process->start(m_program, m_arguments);
}

void TRelaySource::Read()
{
    if (!m_process)
        return;
    m_partial += m_process->readAllStandardOutput();
    qsizetype start = 0;
    // Only complete lines are parsed. Whatever follows the last newline stays in m_partial for the
    // next read.
    for (qsizetype end; (end = m_partial.indexOf('\n', start)) >= 0; start = end + 1) {
        const QList<QByteArray> fields = m_partial.mid(start, end - start).split('\t');
        if (fields.size() < 2)
            continue;
        const QString line = QString::fromUtf8(fields[1]);
        const char kind = fields[0].isEmpty() ? 0 : fields[0][0];
        if (kind == 'F' && fields.size() == 5 && OnFrame) {
            OnFrame(line, fields[2].toULongLong(), fields[3] == "T", QByteArray::fromHex(fields[4]));
        } else if (kind == 'G' && fields.size() == 5 && OnGap) {
            OnGap(line, fields[2].toULongLong(), fields[3].toULongLong(), QString::fromUtf8(fields[4]));
        } else if (kind == 'L' && OnLost) {
            OnLost(line);
        } else if (kind == 'R') {
            // A line is back after its child was started again: the time between is a gap.
            const bool known = m_known.count(line) != 0;
            m_lines.insert(line);
            m_known.insert(line);
            // A line coming back resets the retry pause to its first value.
            m_retryPauseUs = kFirstRetryUs;
            if (!known && OnLine)
                OnLine(line);
            if (m_lostAtUs != 0 && known && OnGap)
                OnGap(line, m_lostAtUs, m_clock(), QStringLiteral("no trace: the recorder of %1 had ended").arg(m_server));
        }
    }
    m_partial.remove(0, start);
    if (m_partial.size() > kMaxLine)
        m_partial.clear();
    // The lost time is cleared only once the running child has reported every line ever known.
    // Until then, each known line that returns gets a gap starting at the same loss time.
    if (!m_lines.empty() && m_lines.size() == m_known.size())
        m_lostAtUs = 0;
}

void TRelaySource::Ended()
{
    if (!m_process || m_stopping)
        return;
    Read();
    for (const QString& line : m_lines) {
        if (OnLost)
            OnLost(line);
    }
    if (OnMessage)
        OnMessage(m_server, QStringLiteral("the recorder of the server ended; starting it again"));
    // The process object is handed to the event loop to delete later, not deleted here, because
    // Ended runs from one of its own signals.
    m_process.release()->deleteLater();
    const uint64_t now = m_clock();
    if (m_lostAtUs == 0)
        m_lostAtUs = now;
    // For example, the first end schedules a retry in 1 s and sets the next pause to 2 s. The
    // pause doubles up to at most 60 s.
    m_retryAtUs = now + m_retryPauseUs;
    m_retryPauseUs = std::min(m_retryPauseUs * 2, kLastRetryUs);
}

void TRelaySource::Check()
{
    if (m_process || m_stopping || m_clock() < m_retryAtUs)
        return;
    Start();
}

void TRelaySource::Stop()
{
    m_stopping = true;
    if (!m_process)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(10000))
        m_process->kill();
    m_process->waitForFinished(1000);
    Read();
    m_process.reset();
}
