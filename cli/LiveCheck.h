#pragma once
// trace --check: the expert analysis of the lines as they arrive, with its
// timers running on the clock as well. A SETUP left unanswered is reported
// once T303 has run out, not when the next line happens to come.

#include <QString>
#include <QTimer>

#include <functional>

class TAnalyzer;
struct TAnalysisRow;

class TLiveCheck {
public:
    // Now, as the rows' time stamps give it ("hh:nn:ss,zzz").
    using TClock = std::function<QString()>;

    // The analyzer must outlive it.
    TLiveCheck(TAnalyzer& analyzer, TClock clock);

    void Feed(const TAnalysisRow& row);
    // What the timer runs when the next timer of the analysis is due: the
    // analysis hears the time, then the timer waits for the next one.
    void Wake();

    // Runs while a timer of the analysis runs; its interval is the time left.
    const QTimer& Timer() const { return m_timer; }

private:
    void Arm();

    TAnalyzer& m_analyzer;
    TClock m_clock;
    QTimer m_timer;
};
