/*
 * Picks the trace list's colours from the palette in use and applies them cell by cell in the
 * delegate. TRowColours::For chooses text and background colours for a dark or a light base and
 * mixes the emphasis tint. initStyleOption calls For for every cell, then consults the delegate's
 * hooks in turn, and paint draws the finding dot over the cell once it is styled. Later hooks win:
 * a marked row's background replaces the emphasis one.
 */
#include "RowColours.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace {

constexpr int kTimeColumn = 0;
constexpr int kDirectionColumn = 1;

// By severity: chat, note, warning, error.
constexpr QRgb kSeverityColours[] = {0x808080, 0x2060C0, 0xC08000, 0xC02020};

bool IsDark(const QPalette& palette)
{
    // A base lightness below 128, the middle of the 0–255 range, counts as dark.
    return palette.color(QPalette::Base).lightness() < 128;
}

} // namespace

TRowColours TRowColours::For(const QPalette& palette)
{
    TRowColours colours;
    if (IsDark(palette)) {
        colours.Sent = QColor(0x8A, 0xB4, 0xF8);     // light blue
        colours.Received = QColor(0x81, 0xC9, 0x95); // light green
        colours.Marked = QColor(0x6B, 0x55, 0x10);   // dark amber
    } else {
        colours.Sent = QColor(0x1A, 0x4F, 0xA0);     // dark blue
        colours.Received = QColor(0x1B, 0x6E, 0x2A); // dark green
        colours.Marked = QColor(0xFF, 0xE3, 0x8A);   // light amber
    }
    // The highlight colour, thinned over the base: a tint of the selection.
    const QColor base = palette.color(QPalette::Base);
    const QColor highlight = palette.color(QPalette::Highlight);
    constexpr double kTint = 0.22;
    // Each channel is mixed 22% of the way from base to highlight: a base of 1.0 and a highlight
    // of 0.0 give 0.78.
    colours.Emphasis = QColor::fromRgbF(float(base.redF() + (highlight.redF() - base.redF()) * kTint),
                                        float(base.greenF() + (highlight.greenF() - base.greenF()) * kTint),
                                        float(base.blueF() + (highlight.blueF() - base.blueF()) * kTint));
    return colours;
}

QColor SeverityColour(TSeverity severity)
{
    // Severities beyond the table are clamped to the last colour.
    return QColor(kSeverityColours[std::min(size_t(severity), std::size(kSeverityColours) - 1)]);
}

void TTraceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const std::optional<TSeverity> severity = FindingMark ? FindingMark(index) : std::nullopt;
    if (!severity)
        return;
    // The dot's diameter is half the cell's shorter side, but at least 4 pixels: a 100×20 cell
    // gives 10.
    const int side = std::max(4, std::min(option.rect.width(), option.rect.height()) / 2);
    QRect dot(0, 0, side, side);
    dot.moveCenter(option.rect.center());
    // save and restore keep the antialiasing, pen and brush from carrying over to later cells.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(SeverityColour(*severity));
    painter->drawEllipse(dot);
    painter->restore();
}

void TTraceRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const TRowColours colours = TRowColours::For(option->palette);
    // The direction is read from column 1 of the same row. "T" is sent and "R" is received; any
    // other value keeps the palette's text colour.
    const QString direction = index.sibling(index.row(), kDirectionColumn).data().toString();
    if (direction == QLatin1String("T"))
        option->palette.setColor(QPalette::Text, colours.Sent);
    else if (direction == QLatin1String("R"))
        option->palette.setColor(QPalette::Text, colours.Received);
    if (Emphasised && Emphasised(index))
        option->backgroundBrush = colours.Emphasis;
    if (Marked && Marked(index))
        option->backgroundBrush = colours.Marked;
    // The text is cleared so that only the dot drawn in paint shows.
    if (FindingMark && FindingMark(index))
        option->text.clear(); // the dot says it
    if (index.column() == kTimeColumn && ShownTime) {
        const QString time = ShownTime(index);
        // An empty result keeps the logged time.
        if (!time.isEmpty())
            option->text = time;
    }
}
