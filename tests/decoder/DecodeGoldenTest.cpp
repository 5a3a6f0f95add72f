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

#include <QFile>
#include <QHash>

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

uint64_t InputHash(const TTestFrame& frame)
{
    uint64_t h = 0xCBF29CE484222325ULL;
    for (const uint8_t octet : frame)
        h = (h ^ octet) * 0x100000001B3ULL;
    return (h ^ frame.size()) * 0x100000001B3ULL;
}

QString Hex64(uint64_t value)
{
    return QStringLiteral("%1").arg(value, 16, 16, QLatin1Char('0'));
}

// Recorded per input, so that frames added to the corpora later are simply
// not compared, and a frame that went away is not a failure by itself.
TEST(DecodeGoldenTest, TextOutputIsAsRecorded)
{
    const std::vector<TTestFrame> frames = AllTestFrames();
    TMemoryTree tree;
    if (const QByteArray path = qgetenv("VESSIK_WRITE_DECODE_GOLDEN"); !path.isEmpty()) {
        QStringList lines;
        for (const TTestFrame& frame : frames)
            lines << Hex64(InputHash(frame)) + u' ' + Hex64(OutputHash(frame, tree));
        lines.removeDuplicates();
        QFile file(QString::fromLocal8Bit(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join(u'\n').toLatin1() + '\n');
        GTEST_SKIP() << "recorded " << lines.size() << " frames";
    }
    QFile file(QStringLiteral(VESSIK_DECODE_GOLDEN));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QHash<QString, QString> expected;
    for (const QString& line : QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
        expected.insert(line.left(16), line.mid(17));
    qsizetype compared = 0;
    for (const TTestFrame& frame : frames) {
        const auto it = expected.constFind(Hex64(InputHash(frame)));
        if (it == expected.cend())
            continue;
        ++compared;
        ASSERT_EQ(Hex64(OutputHash(frame, tree)), *it)
            << QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size())).toHex(' ').toStdString();
    }
    // The seeded set alone is most of the record: nearly all of it is found.
    EXPECT_GE(compared, expected.size() * 9 / 10);
}

} // namespace
