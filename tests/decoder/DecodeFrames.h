#pragma once
// Frames for the tests that run the whole decoder over many inputs: every
// file of the fuzz corpora (element and facility inputs also inside a SETUP)
// and a seeded random set of mutated trace frames and random octets.

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

using TTestFrame = std::vector<uint8_t>;

inline TTestFrame FrameOf(const QByteArray& bytes)
{
    return TTestFrame(bytes.begin(), bytes.end());
}

// A SETUP head for element contents, so that element and facility inputs
// reach their decoders inside a frame.
inline TTestFrame InSetup(uint8_t identifier, const QByteArray& contents)
{
    QByteArray frame = QByteArray::fromHex("02 FF 03 08 01 05 05");
    frame.append(char(identifier));
    frame.append(char(std::min<qsizetype>(contents.size(), 255)));
    return FrameOf(frame + contents);
}

inline std::vector<TTestFrame> CorpusFrames()
{
    std::vector<TTestFrame> frames;
    const QDir corpus(QStringLiteral(VESSIK_FUZZ_CORPUS));
    for (const QString& target : corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir dir(corpus.filePath(target));
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            frames.push_back(FrameOf(bytes));
            if (target == QLatin1String("element") && !bytes.isEmpty())
                frames.push_back(InSetup(uint8_t(bytes[0]) & 0x7F, bytes.mid(1)));
            if (target == QLatin1String("facility"))
                frames.push_back(InSetup(0x1C, bytes));
        }
    }
    return frames;
}

// Frames of a basic-rate trace, the seeds of the random set.
inline const char* const kTestMix[] = {
    "02 FF 03 08 01 05 05 A1 04 03 80 90 A3 18 01 83 6C 0B 21 83 33 30 31 32 33 34 35 36 37 "
    "70 08 A1 30 33 30 39 38 37 36 7D 02 91 81",
    "02 FF 03 08 01 06 05 04 03 80 90 A3 18 01 89 6C 06 01 80 35 35 35 31 70 04 C1 31 32 33 "
    "28 05 41 6E 6E 61 20 29 05 18 03 0E 0A 1E",
    "00 81 01 0A",
    "02 81 02 04 08 01 85 01 1E 02 82 88",
    "02 81 04 08 08 01 85 07 29 05 18 03 0E 0A 1F 4C 05 01 80 31 32 33",
    "02 81 06 0A 08 01 85 62 1C 16 91 A1 13 02 01 05 02 01 22 30 0B A1 06 30 04 02 02 00 05 82 01 01",
    "00 81 0A 0A 08 01 05 45 08 02 80 90",
    "FE FF 03 0F 7C 5A 01 FF",
    "02 81 08 0A 08 01 85 62 1C 0B 91 A2 08 02 01 05 30 03 02 01 0D",
    "02 81 0C 0A 08 01 85 5A 08 03 E1 A2 01 14 01 0A 27 01 F1 74 05 01 80 81 34 35 76 03 21 82 33",
    "02 81 0E 0A 08 01 85 05 7C 03 88 90 A2 71 04 A0 50 31 32 4D 02 80 50 2C 02 35 36 1E 02 81 81",
};

// Seeded: mutated mix frames (octets changed, cut, lengthened) and frames of
// random octets that begin with a Q.931 head.
inline std::vector<TTestFrame> RandomTestFrames(size_t count, uint32_t seed = 20261213)
{
    std::mt19937 random(seed);
    const auto below = [&](uint32_t n) { return uint32_t(random() % n); };
    std::vector<TTestFrame> frames;
    for (size_t i = 0; i < count; ++i) {
        TTestFrame frame;
        if (below(2) == 0) {
            frame = FrameOf(QByteArray::fromHex(kTestMix[below(uint32_t(std::size(kTestMix)))]));
            for (uint32_t k = below(4); k > 0; --k)
                frame[below(uint32_t(frame.size()))] = uint8_t(random());
            if (below(4) == 0)
                frame.resize(below(uint32_t(frame.size()) + 1));
            if (below(8) == 0)
                for (uint32_t k = below(16); k > 0; --k)
                    frame.push_back(uint8_t(random()));
        } else {
            frame = FrameOf(QByteArray::fromHex("02 81 06 0A 08 01 85"));
            for (uint32_t k = below(80); k > 0; --k)
                frame.push_back(uint8_t(random()));
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

inline std::vector<TTestFrame> AllTestFrames()
{
    std::vector<TTestFrame> frames = CorpusFrames();
    const std::vector<TTestFrame> random = RandomTestFrames(3000);
    frames.insert(frames.end(), random.begin(), random.end());
    return frames;
}
