/*
 * Feeds rows to the analyzer and keeps one single-shot precise timer set to the analyzer's next
 * timeout. When it fires, Wake tells the analysis the clock's time and sets the timer again.
 */
#include "LiveCheck.h"

#include "Analyzer.h"

#include <algorithm>
#include <climits>

TLiveCheck::TLiveCheck(TAnalyzer& analyzer, TClock clock) : m_analyzer(analyzer), m_clock(std::move(clock))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Wake(); });
}

void TLiveCheck::Feed(const TAnalysisRow& row)
{
    m_analyzer.Feed(row);
    Arm();
}

void TLiveCheck::Wake()
{
    const QByteArray now = m_clock().toUtf8();
    m_analyzer.Tick(std::string_view(now.constData(), size_t(now.size())));
    Arm();
}

void TLiveCheck::Arm()
{
    const auto left = m_analyzer.NextTimeout();
    if (!left) {
        m_timer.stop();
        return;
    }
    // The time left is capped at INT_MAX ms, the largest interval that QTimer::start takes.
    m_timer.start(int(std::min<int64_t>(*left, INT_MAX)));
}
