/*
 * Computes the signed seconds between two logged times of day, adjusting once for midnight.
 */
#include "RowTime.h"

#include "TraceLine.h"

namespace {

constexpr int kDayMs = 24 * 60 * 60 * 1000;

} // namespace

QString SecondsBetween(QStringView from, QStringView to, bool later)
{
    const int start = TimeOfDayMs(from);
    const int end = TimeOfDayMs(to);
    if (start < 0 || end < 0)
        return {};
    int ms = end - start;
    // With times in milliseconds of day, 23:59:59.000 to 00:00:01.250 as later gives -86397750,
    // plus a day 2250, shown as "2.250".
    if (later && ms < 0)
        ms += kDayMs;
    else if (!later && ms > 0)
        ms -= kDayMs;
    const QChar sign = ms < 0 ? QChar(u'-') : QChar();
    const int magnitude = ms < 0 ? -ms : ms;
    return (sign.isNull() ? QString() : QString(sign))
         + QStringLiteral("%1.%2").arg(magnitude / 1000).arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
}
