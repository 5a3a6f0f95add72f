// The decoder's whole text output (summaries, type names, tree lines and
// their expansion) for the fuzz corpora and a seeded random set, against the
// hashes of the output recorded before the decoders learnt to attach fields:
// attaching fields must not change a single character.
//
// To record anew (only for an intended change of text):
//   VESSIK_WRITE_DECODE_GOLDEN=tests/decoder/DecodeGolden.txt decoder_tests --gtest_filter='DecodeGolden*'

#include "DecodeFrames.h"
#include "FrameDecoder.h"
#include "MemoryTree.h"

#include <QTextStream>

#include <gtest/gtest.h>

namespace {

uint64_t Hash(uint64_t h, QStringView text)
{
    for (const QChar c : text) {
        h = (h ^ c.unicode()) * 0x100000001B3ULL;
    }
    return (h ^ 0xFFFF) * 0x100000001B3ULL; // a separator no text holds
}

uint64_t OutputHash(const TTestFrame& frame, TMemoryTree& tree)
{
    const auto length = uint32_t(frame.size());
    uint64_t h = 0xCBF29CE484222325ULL;
    h = Hash(h, FrameSummary(frame.data(), length, true));
    h = Hash(h, FrameSummary(frame.data(), length, false));
    h = Hash(h, FrameTypeName(frame.data(), length));
    DecodeFrame(&tree, frame.data(), length);
    for (const QString& line : tree.Lines())
        h = Hash(h, line);
    for (const TMemoryTree::Node& node : tree.Nodes())
        h = Hash(h, node.expanded ? u"+" : u"-");
    return h;
}

QStringList Hashes()
{
    TMemoryTree tree;
    QStringList lines;
    for (const TTestFrame& frame : AllTestFrames())
        lines << QStringLiteral("%1").arg(OutputHash(frame, tree), 16, 16, QLatin1Char('0'));
    return lines;
}

TEST(DecodeGoldenTest, TextOutputIsAsRecorded)
{
    const QStringList actual = Hashes();
    if (const QByteArray path = qgetenv("VESSIK_WRITE_DECODE_GOLDEN"); !path.isEmpty()) {
        QFile file(QString::fromLocal8Bit(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(actual.join(u'\n').toLatin1() + '\n');
        GTEST_SKIP() << "recorded " << actual.size() << " hashes";
    }
    QFile file(QStringLiteral(VESSIK_DECODE_GOLDEN));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList expected = QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(actual.size(), expected.size()) << "the frame set changed: record anew";
    const std::vector<TTestFrame> frames = AllTestFrames();
    for (qsizetype i = 0; i < actual.size(); ++i) {
        const TTestFrame& f = frames[size_t(i)];
        ASSERT_EQ(actual[i], expected[i])
            << "frame " << i << ": "
            << QByteArray(reinterpret_cast<const char*>(f.data()), qsizetype(f.size())).toHex(' ').toStdString();
    }
}

} // namespace
