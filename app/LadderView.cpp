/*
 * Draws a call's messages as a two-lane ladder: a title, user and network lanes, and one arrow per
 * message, with its time at the left and its label above the arrow. Paint works on any QPainter,
 * so the widget, a PNG image and an SVG file get the same drawing, each sized by PictureSize.
 * MessageAt inverts the vertical layout Paint uses in order to map a click to a message, so the
 * two must change together.
 */
#include "LadderView.h"

#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>

namespace {

constexpr int kMargin = 10;
constexpr int kTimeWidth = 90;  // the column of times left of the user's line
constexpr int kLaneGap = 220;   // between the user's and the network's line
constexpr int kStep = 30;       // one message
constexpr int kHead = 6;        // arrow head
constexpr int kLaneLabel = 100; // room for "user" and "network" around their lines

} // namespace

TLadderView::TLadderView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LadderView"));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void TLadderView::SetMessages(QString title, std::vector<TLadderMessage> messages)
{
    m_title = std::move(title);
    m_messages = std::move(messages);
    updateGeometry();
    // expandedTo grows the widget to fit the picture but never shrinks it below its current size.
    resize(PictureSize().expandedTo(size()));
    update();
}

QSize TLadderView::PictureSize() const
{
    const int lines = fontMetrics().height();
    // Margin, the title and lane-label lines, one step per message, half a step below the last
    // arrow, then margin: with a font height of 16 and 4 messages, 10 + 32 + 120 + 15 + 10 = 187.
    const int height = kMargin + lines * 2 + kStep * int(m_messages.size()) + kStep / 2 + kMargin;
    // 10 + 90 + 220 + 50 + 10 = 380, unless the title is wider.
    const int width = kMargin + kTimeWidth + kLaneGap + kLaneLabel / 2 + kMargin;
    return {std::max(width, fontMetrics().horizontalAdvance(m_title) + 2 * kMargin), height};
}

QSize TLadderView::minimumSizeHint() const
{
    return {kMargin * 2 + kTimeWidth + kLaneGap, fontMetrics().height() * 3};
}

void TLadderView::Paint(QPainter& painter) const
{
    const QPalette colours = palette();
    const QFontMetrics metrics(font());
    painter.setFont(font());
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QSize size = PictureSize();
    painter.fillRect(QRect(QPoint(0, 0), size), colours.color(QPalette::Base));
    // Only a view with neither a title nor messages shows the prompt; a title alone still draws
    // the lanes.
    if (m_messages.empty() && m_title.isEmpty()) {
        painter.setPen(colours.color(QPalette::PlaceholderText));
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("Pick a call to see its messages"));
        return;
    }

    const int user = kMargin + kTimeWidth;
    const int network = user + kLaneGap;
    const int lines = metrics.height();
    int y = kMargin;
    painter.setPen(colours.color(QPalette::Text));
    painter.drawText(QRect(kMargin, y, size.width() - 2 * kMargin, lines), Qt::AlignLeft, m_title);
    y += lines;
    painter.drawText(QRect(user - kLaneLabel / 2, y, kLaneLabel, lines), Qt::AlignCenter, QStringLiteral("user"));
    painter.drawText(QRect(network - kLaneLabel / 2, y, kLaneLabel, lines), Qt::AlignCenter,
                     QStringLiteral("network"));
    y += lines;
    // The lanes end half a step below the last arrow, matching the height in PictureSize.
    const int bottom = y + kStep * int(m_messages.size()) + kStep / 2;
    painter.setPen(QPen(colours.color(QPalette::Mid), 2));
    painter.drawLine(user, y, user, bottom);
    painter.drawLine(network, y, network, bottom);

    for (const TLadderMessage& message : m_messages) {
        // y moves on before drawing, so the first arrow sits one step below the lane labels.
        y += kStep;
        const int from = message.FromUser ? user : network;
        const int to = message.FromUser ? network : user;
        const int sign = to > from ? 1 : -1;
        painter.setPen(colours.color(QPalette::Text));
        // The time is right-aligned in a column that ends 8 pixels before the user lane, on the
        // line just above the arrow.
        painter.drawText(QRect(kMargin, y - lines, kTimeWidth - 8, lines), Qt::AlignRight | Qt::AlignVCenter,
                         message.Time);
        painter.drawText(QRect(user + 4, y - lines - 2, kLaneGap - 8, lines), Qt::AlignCenter,
                         metrics.elidedText(message.Label, Qt::ElideRight, kLaneGap - 8));
        painter.setPen(QPen(colours.color(QPalette::Text), 1.5));
        // The line stops short of the tip so the thick pen does not show through the point of the
        // head.
        painter.drawLine(from, y, to - sign * kHead, y);
        QPainterPath head;
        head.moveTo(to, y);
        // The head is a triangle 12 pixels long and 12 pixels high, pointing at the receiving
        // lane.
        head.lineTo(to - sign * kHead * 2, y - kHead);
        head.lineTo(to - sign * kHead * 2, y + kHead);
        head.closeSubpath();
        painter.fillPath(head, colours.color(QPalette::Text));
    }
}

int TLadderView::MessageAt(QPoint point) const
{
    // Message i's arrow is drawn at first + kStep * i, its label above it.
    const int lines = fontMetrics().height();
    const int first = kMargin + 2 * lines + kStep;
    // Adding half a step gives each message a band from half a step above its arrow to half a step
    // below it: with a font height of 16, first is 72, and y = 90 gives (90 - 72 + 15) / 30 = 1.
    const int index = (point.y() - first + kStep / 2) / kStep;
    // The first test is needed because division rounds toward zero: y = 50 gives (50 - 72 + 15) /
    // 30 = 0, which would pick message 0.
    if (point.y() < first - kStep / 2 || index < 0 || size_t(index) >= m_messages.size())
        return -1;
    // Clicks count from the left edge across the time column and both lanes, up to the tip of an
    // arrow pointing at the network.
    const int right = kMargin + kTimeWidth + kLaneGap + kHead;
    return point.x() >= 0 && point.x() <= right ? index : -1;
}

void TLadderView::mousePressEvent(QMouseEvent* event)
{
    const int index = MessageAt(event->position().toPoint());
    if (index >= 0 && OnMessageClicked)
        OnMessageClicked(m_messages[size_t(index)]);
    QWidget::mousePressEvent(event);
}

void TLadderView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    Paint(painter);
}

bool TLadderView::SavePng(const QString& fileName) const
{
    QImage image(PictureSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(palette().color(QPalette::Base));
    {
        QPainter painter(&image);
        Paint(painter);
    }
    return image.save(fileName, "PNG");
}

bool TLadderView::SaveSvg(const QString& fileName) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QSvgGenerator generator;
    generator.setOutputDevice(&file);
    generator.setSize(PictureSize());
    generator.setViewBox(QRect(QPoint(0, 0), PictureSize()));
    generator.setTitle(m_title);
    {
        QPainter painter;
        // On failure, false is returned with the file already opened and emptied.
        if (!painter.begin(&generator))
            return false;
        Paint(painter);
        painter.end();
    }
    // Write errors from the generator show up on the file once the painter has ended.
    return file.error() == QFileDevice::NoError;
}
