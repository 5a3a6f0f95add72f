/*
 * Shows a byte array as a hex dump in a read-only text edit, one text block per sixteen octets,
 * and maps between octet offsets and text positions through the fixed column layout below.
 * SetOctets rebuilds every line and clears the highlight; Highlight turns an octet range into
 * extra selections per line in the hex and character areas; a click maps a text position back
 * through OctetAt and reports the octet. Highlight and OctetAt both rely on each line having
 * exactly the layout LineText writes.
 */
#include "HexPane.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QTextBlock>

#include <algorithm>

namespace {

// Four hex digits and two spaces.
constexpr int kOffsetChars = 6;                       // "0010  "
constexpr int kHexChars = THexPane::kPerLine * 3;      // "08 " per octet
// Each hex pair carries its own trailing space, and one more space comes before the characters: 6
// + 48 + 1 = 55.
constexpr int kTextColumn = kOffsetChars + kHexChars + 1;
constexpr char kHexDigits[] = "0123456789ABCDEF";

} // namespace

THexPane::THexPane(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("HexPane"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

QString THexPane::LineText(const QByteArray& octets, int line)
{
    const int first = line * kPerLine;
    const int count = std::min<int>(kPerLine, int(octets.size()) - first);
    QString text = QStringLiteral("%1  ").arg(first, 4, 16, QLatin1Char('0')).toUpper();
    QString chars;
    for (int i = 0; i < kPerLine; ++i) {
        if (i < count) {
            const auto octet = uint8_t(octets[first + i]);
            text += QLatin1Char(kHexDigits[octet >> 4]);
            text += QLatin1Char(kHexDigits[octet & 0x0F]);
            text += QLatin1Char(' ');
            // Only printable ASCII, 0x20 to 0x7E, is shown as itself.
            chars += octet >= 0x20 && octet < 0x7F ? QLatin1Char(char(octet)) : QLatin1Char('.');
        } else {
            text += QStringLiteral("   ");
        }
    }
    return text + QLatin1Char(' ') + chars;
}

void THexPane::SetOctets(const QByteArray& octets)
{
    m_octets = octets;
    m_offset = m_length = 0;
    QStringList lines;
    // An empty array gives no lines and empty text.
    for (int line = 0; line * kPerLine < octets.size(); ++line)
        lines << LineText(octets, line);
    setPlainText(lines.join(u'\n'));
    setExtraSelections({});
}

void THexPane::Highlight(int offset, int length)
{
    // Clipped to the octets: with 20 of them, Highlight(18, 10) becomes offset 18, length 2.
    offset = std::clamp(offset, 0, int(m_octets.size()));
    length = std::clamp(length, 0, int(m_octets.size()) - offset);
    m_offset = offset;
    m_length = length;
    QList<QTextEdit::ExtraSelection> selections;
    QTextCharFormat format;
    format.setBackground(palette().color(QPalette::Highlight));
    format.setForeground(palette().color(QPalette::HighlightedText));
    // One selection per line for the hex and one for the characters.
    for (int at = offset; at < offset + length;) {
        const int line = at / kPerLine;
        const int column = at % kPerLine;
        const int count = std::min(offset + length - at, kPerLine - column);
        const QTextBlock block = document()->findBlockByNumber(line);
        // The hex piece leaves out the last pair's trailing space: column 2 with count 3 starts at
        // 12 and is 8 characters long.
        for (const auto& [start, size] : {std::pair{kOffsetChars + column * 3, count * 3 - 1},
                                          std::pair{kTextColumn + column, count}}) {
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(block);
            selection.cursor.setPosition(block.position() + start);
            selection.cursor.setPosition(block.position() + start + size, QTextCursor::KeepAnchor);
            selection.format = format;
            selections << selection;
        }
        at += count;
    }
    setExtraSelections(selections);
    // The view scrolls to the first highlighted line only when something is highlighted.
    if (length > 0) {
        QTextCursor cursor(document()->findBlockByNumber(offset / kPerLine));
        setTextCursor(cursor);
        ensureCursorVisible();
    }
}

int THexPane::OctetAt(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return -1;
    const int column = position - block.position();
    int index = -1;
    // A pair's trailing space maps to that pair, since each pair and its space take three columns.
    if (column >= kOffsetChars && column < kOffsetChars + kHexChars)
        index = (column - kOffsetChars) / 3;
    else if (column >= kTextColumn && column < kTextColumn + kPerLine)
        index = column - kTextColumn;
    const int octet = block.blockNumber() * kPerLine + index;
    // The gaps, the offset column and positions past the last octet give -1.
    return index >= 0 && octet < m_octets.size() ? octet : -1;
}

void THexPane::mouseReleaseEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    // A drag that selects text is not taken as a click on an octet.
    if (event->button() != Qt::LeftButton || textCursor().hasSelection())
        return;
    const int octet = OctetAt(cursorForPosition(event->position().toPoint()).position());
    if (octet >= 0 && OnOctetClicked)
        OnOctetClicked(octet);
}
