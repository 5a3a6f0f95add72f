/*
 * Tests that the WAV writer and the mono reader hand back 16-bit samples unchanged at 8000 Hz,
 * resample other rates, report a reason for failures, and leave a readable file when the disk
 * fills. Each test writes inside its own block, so the writer is finished before the file is read
 * back.
 */
#include "AudioFile.h"

#include "../SmallDisk.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class AudioFile : public ::testing::Test {
protected:
    // Each test gets a fresh temporary directory, which QTemporaryDir removes when the fixture is
    // destroyed.
    QString Path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    QTemporaryDir m_dir;
};

TEST_F(AudioFile, WavAt8000HzReadsBackSampleForSample)
{
    std::vector<int16_t> samples;
    // The (i % 3) - 1 term adds -1, 0 or +1, so neighbouring samples differ and the exact
    // comparison catches any rounding. The two extremes then cover the whole int16 range.
    for (int i = 0; i < 8000; ++i)
        samples.push_back(int16_t(20000 * std::sin(i * 0.05) + (i % 3) - 1));
    samples.push_back(-32768);
    samples.push_back(32767);
    QString error;
    {
        vaudio::TWavWriter writer;
        ASSERT_TRUE(writer.Open(Path("a.wav"), 8000, error)) << error.toStdString();
        // Writing 100 samples and then the other 7902 checks that separate writes append. Frames()
        // should then total 8002.
        writer.Write(samples.data(), 100);
        writer.Write(samples.data() + 100, samples.size() - 100);
        EXPECT_EQ(writer.Frames(), samples.size());
    }
    std::vector<int16_t> read;
    ASSERT_TRUE(vaudio::ReadMono(Path("a.wav"), 8000, read, error)) << error.toStdString();
    EXPECT_EQ(read, samples);
}

TEST_F(AudioFile, OtherRatesAreResampled)
{
    std::vector<int16_t> samples(16000, 1000);
    QString error;
    {
        vaudio::TWavWriter writer;
        ASSERT_TRUE(writer.Open(Path("b.wav"), 16000, error));
        writer.Write(samples.data(), samples.size());
    }
    std::vector<int16_t> read;
    ASSERT_TRUE(vaudio::ReadMono(Path("b.wav"), 8000, read, error));
    // 16000 frames at 16000 Hz become about 8000 at 8000 Hz. The tolerance of 2 allows for how the
    // resampler treats the ends.
    EXPECT_NEAR(double(read.size()), 8000.0, 2.0);
    EXPECT_NEAR(read[4000], 1000, 5); // a constant stays constant
}

TEST_F(AudioFile, MissingOrForeignFilesGiveAReason)
{
    std::vector<int16_t> read;
    QString error;
    EXPECT_FALSE(vaudio::ReadMono(Path("none.wav"), 8000, read, error));
    EXPECT_FALSE(error.isEmpty());
    QFile text(Path("text.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not audio at all");
    text.close();
    error.clear();
    EXPECT_FALSE(vaudio::ReadMono(Path("text.wav"), 8000, read, error));
    EXPECT_FALSE(error.isEmpty());
    vaudio::TWavWriter writer;
    EXPECT_FALSE(writer.Open(Path("no/such/dir/x.wav"), 8000, error));
    // A zero-length write on a writer whose Open failed.
    writer.Write(read.data(), 0); // harmless when not open
}

// A disk of one page: the writes that do not fit fail, later ones are not
// tried, and the file holds a valid header and the whole samples written.
TEST_F(AudioFile, WavOntoAFullDiskKeepsWhatWasWritten)
{
    const vtest::TSmallDisk disk(Path("disk"), "4k");
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small file system needs root";
    // 1500 samples take 3000 bytes. On a 4k disk the 44-byte header and one block fit, but a
    // second block does not.
    const std::vector<int16_t> block(1500, 1234); // two do not fit
    vaudio::TWavWriter writer;
    QString error;
    ASSERT_TRUE(writer.Open(Path("disk/x.wav"), 8000, error)) << error.toStdString();
    EXPECT_TRUE(writer.Write(block.data(), block.size()));
    EXPECT_FALSE(writer.Write(block.data(), block.size()));
    EXPECT_EQ(writer.ErrorString(), QStringLiteral("No space left on device"));
    const uint64_t frames = writer.Frames();
    // Part of the second block may land, but only whole samples are counted, so frames lies
    // between 1500 and 2999.
    EXPECT_GE(frames, block.size());
    EXPECT_LT(frames, 2 * block.size());
    EXPECT_FALSE(writer.Write(block.data(), block.size()));
    EXPECT_EQ(writer.Frames(), frames);
    writer.Close();
    std::vector<int16_t> read;
    ASSERT_TRUE(vaudio::ReadMono(Path("disk/x.wav"), 8000, read, error)) << error.toStdString();
    EXPECT_EQ(read.size(), frames);
    // 44 header bytes plus 2 bytes per mono 16-bit sample.
    EXPECT_EQ(QFileInfo(Path("disk/x.wav")).size(), qint64(44 + 2 * frames));

    // No room for another file's header: no empty file is left.
    vaudio::TWavWriter next;
    EXPECT_FALSE(next.Open(Path("disk/y.wav"), 8000, error));
    EXPECT_FALSE(QFileInfo::exists(Path("disk/y.wav")));
}

} // namespace
