#pragma once
// How the Time column shows a row's time: as logged, or as seconds since the
// first row, since the previous row shown, or since a reference row. Times
// of day that go backwards crossed midnight once.

#include <QString>
#include <QStringView>

enum class TTimeFormat { AsLogged, SinceFirst, SincePrevious, SinceReference };

// The seconds from `from` to `to` (times of day as logged) as "1.250" or
// "-0.004"; `later` says whether `to` is the later row, so that a clock that
// went round midnight is read the right way. "" when either is no time.
QString SecondsBetween(QStringView from, QStringView to, bool later);
