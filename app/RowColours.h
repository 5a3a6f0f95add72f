#pragma once
// Colours of the trace list: sent and received rows in two text colours, the
// rows of the call in view on a tinted background, marked rows on a stronger
// one; and the Time column in the format chosen. The colours are picked for
// the palette in use, so they read on light and on dark desktops alike.

#include "Findings.h"

#include <QColor>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

class QPalette;

struct TRowColours {
    QColor Sent;
    QColor Received;
    QColor Emphasis; // background of the rows of the call in view
    QColor Marked;   // background of the rows the user marked

    static TRowColours For(const QPalette& palette);
};

// The colour of a finding's severity: in the Findings panel and in the mark
// of a row with findings.
QColor SeverityColour(TSeverity severity);

class TTraceRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Whether the row of a view index belongs to the call in view.
    std::function<bool(const QModelIndex& index)> Emphasised;
    // Whether the user marked the row.
    std::function<bool(const QModelIndex& index)> Marked;
    // The text the Time column shows instead of the logged one; "" keeps it.
    std::function<QString(const QModelIndex& index)> ShownTime;
    // In the findings column, the worst severity of the row's findings: the
    // cell shows a dot in its colour instead of its text. None elsewhere.
    std::function<std::optional<TSeverity>(const QModelIndex& index)> FindingMark;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
