#pragma once
// The octets of the decoded frame under the tree, sixteen to a line: the
// offset, the octets in hex and as characters ("." for those that print
// nothing). The octets of the node selected in the tree are highlighted; a
// click on an octet reports its offset.

#include <QByteArray>
#include <QPlainTextEdit>
#include <functional>

class THexPane : public QPlainTextEdit {
public:
    static constexpr int kPerLine = 16;

    explicit THexPane(QWidget* parent = nullptr);

    void SetOctets(const QByteArray& octets);
    const QByteArray& Octets() const { return m_octets; }
    // Highlights octets offset..offset+length (clipped); length 0 for none.
    void Highlight(int offset, int length);
    int HighlightOffset() const { return m_offset; }
    int HighlightLength() const { return m_length; }
    // The octet shown at a text position; -1 for none.
    int OctetAt(int position) const;

    // An octet was clicked.
    std::function<void(int offset)> OnOctetClicked;

    // The text of a line, as shown: "0010  08 01 05 ...  ........".
    static QString LineText(const QByteArray& octets, int line);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QByteArray m_octets;
    int m_offset = 0;
    int m_length = 0;
};
