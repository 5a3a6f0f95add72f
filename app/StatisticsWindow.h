#pragma once
// The statistics window: the statistics of all rows or of the rows shown,
// as a tree of sections with the call durations drawn as a histogram, saved
// as CSV or as a PNG picture of the window.

#include "TraceStatistics.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class TStatisticsWindow : public QDialog {
public:
    explicit TStatisticsWindow(QWidget* parent = nullptr);

    // Gives the statistics of all rows (false) or of the rows shown (true).
    std::function<TTraceStatistics(bool shownOnly)> Compute;
    // Runs a save dialog for a file with the suffix; "" when cancelled.
    std::function<QString(const QString& title, const QString& suffix)> AskFileName;

    void Refresh();
    const TTraceStatistics& Statistics() const { return m_stats; }
    bool SaveCsv(const QString& fileName) const;
    bool SavePng(const QString& fileName);

    QCheckBox* cbShownOnly = nullptr;
    QTreeWidget* tvStatistics = nullptr;
    QLabel* lblHistogram = nullptr;
    QPushButton* btSaveCsv = nullptr;
    QPushButton* btSavePng = nullptr;

private:
    void DrawHistogram();

    TTraceStatistics m_stats;
};
