// The capture ring: files by start time in day folders, rotation by size and
// by age on a clock the test sets, an interface per line, files readable at
// every moment, and a full disk.

#include "CaptureReader.h"
#include "CaptureRing.h"
#include "PcapngScan.h"
#include "Retention.h"
#include "RecordTestSupport.h"
#include "../SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A value with some members set; the rest keep their defaults.
template <typename T, typename F>
T With(F set)
{
    T value;
    set(value);
    return value;
}

using namespace rtest;

// The one frame that every test here writes.
const QByteArray kFrame = Octets("00 81 00 00 08 01 85 01 18 01 89");

// Every packet of a file through libpcap; -1 when it cannot be opened.
int ReadBack(const QString& path, bool* complete = nullptr)
{
    TCaptureReader reader;
    if (!reader.Open(path))
        return -1;
    TCapturePacket packet;
    int count = 0;
    TCaptureReader::TStatus status;
    while ((status = reader.Next(packet)) == TCaptureReader::TStatus::Packet)
        ++count;
    // complete is true only when reading stopped at the end of the file rather than at any other
    // status.
    if (complete != nullptr)
        *complete = status == TCaptureReader::TStatus::End;
    return count;
}

// CaptureFiles gives names relative to the folder; this turns them into full paths.
QStringList CaptureFilesIn(const QString& folder)
{
    QStringList paths;
    for (const QString& file : CaptureFiles(folder))
        paths << folder + u'/' + file;
    return paths;
}

class CaptureRingTest : public ::testing::Test {
protected:
    // The ring's root folder, removed together with the fixture.
    QTemporaryDir dir;
    // The time the ring reads through clock.Function(); tests move it by hand.
    TTestClock clock;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        clock.Now = LocalUs("2026-12-09T03:12:05");
    }
    // Every file as "day/name", with folders and files each sorted by name.
    QStringList Files() const
    {
        QStringList files;
        for (const QString& day : QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            for (const QString& file : QDir(dir.filePath(day)).entryList(QDir::Files, QDir::Name))
                files << day + u'/' + file;
        return files;
    }
    // The clock advances by stepUs before each frame, so the first frame lands one step after the
    // current time; frames alternate sent and received, starting with sent.
    void WriteFrames(TCaptureRing& ring, int count, uint64_t stepUs = 1000, const QString& line = "local/1")
    {
        for (int i = 0; i < count; ++i) {
            clock.Now += stepUs;
            TPacketPlace place;
            ASSERT_TRUE(ring.Write(line, clock.Now, i % 2 == 0, TLapdSide::User, kFrame, place));
        }
    }
};

TEST_F(CaptureRingTest, NamesFilesByTheirStartTimeInADayFolder)
{
    TCaptureRing ring(dir.path(), {}, clock.Function());
    TPacketPlace place;
    ASSERT_TRUE(ring.Write("local/1", clock.Now, true, TLapdSide::User, kFrame, place));
    // Packet numbers start at 1 in each file.
    EXPECT_EQ(place.File, "2026-12-09/20261209-031205.pcapng");
    EXPECT_EQ(place.Packet, 1u);
    ring.Close();
    // A start within the same second gets a file of its own.
    TCaptureRing again(dir.path(), {}, clock.Function());
    ASSERT_TRUE(again.Write("local/1", clock.Now, true, TLapdSide::User, kFrame, place));
    EXPECT_EQ(place.File, "2026-12-09/20261209-031205-1.pcapng");
    again.Close();
    EXPECT_EQ(Files().size(), 2);
}

TEST_F(CaptureRingTest, RotatesBySizeAndNumbersPacketsPerFile)
{
    // RotateBytes 1000, together with a Flush after every write, lets the ring see the file grow.
    TCaptureRing ring(dir.path(), With<TRingLimits>([](TRingLimits& v) { v.RotateBytes = 1000; }), clock.Function());
    std::vector<TPacketPlace> places;
    for (int i = 0; i < 60; ++i) {
        clock.Now += 1000000; // a second apart: each file gets its own name
        TPacketPlace place;
        ASSERT_TRUE(ring.Write("local/1", clock.Now, true, TLapdSide::User, kFrame, place));
        places.push_back(place);
        ASSERT_TRUE(ring.Flush());
    }
    ring.Close();
    const QStringList files = Files();
    ASSERT_GT(files.size(), 2);
    int total = 0;
    for (const QString& file : files) {
        const int packets = ReadBack(dir.filePath(file));
        EXPECT_GT(packets, 0) << file.toStdString();
        total += packets;
        // Only the packet that crossed the limit lies beyond it.
        EXPECT_LT(QFileInfo(dir.filePath(file)).size(), 1000 + 200);
    }
    EXPECT_EQ(total, 60);
    EXPECT_EQ(places.front().Packet, 1u);
    // A packet in a new file is number 1; otherwise its number follows the previous packet's.
    for (size_t i = 1; i < places.size(); ++i)
        EXPECT_EQ(places[i].Packet, places[i].File == places[i - 1].File ? places[i - 1].Packet + 1 : 1u);
}

TEST_F(CaptureRingTest, RotatesByAgeEvenWithoutFrames)
{
    // The clock starts at 03:12:05, the frames land at .001 to .003 s after it, and the file
    // starts with the first frame.
    TCaptureRing ring(dir.path(), With<TRingLimits>([](TRingLimits& v) { v.RotateUs = 60000000; }), clock.Function());
    WriteFrames(ring, 3);
    ASSERT_TRUE(ring.Flush());
    const QString first = ring.CurrentFile();
    // This is 59.002 s after the file's first frame, still under 60 s, so the file stays open.
    clock.Now += 59000000;
    ASSERT_TRUE(ring.Flush());
    EXPECT_EQ(ring.CurrentFile(), first);
    // Now 60.002 s have passed, past the limit, so Flush closes the file without any frame.
    clock.Now += 1000000;
    ASSERT_TRUE(ring.Flush()); // a quiet line still gets its file finished on time
    EXPECT_TRUE(ring.CurrentFile().isEmpty());
    WriteFrames(ring, 2);
    // The next frame, at 03:13:05.004, starts a file named for that second.
    EXPECT_EQ(ring.CurrentFile(), "2026-12-09/20261209-031305.pcapng");
    ring.Close();
    ASSERT_EQ(Files().size(), 2);
    EXPECT_EQ(ReadBack(dir.filePath(Files()[0])), 3);
    EXPECT_EQ(ReadBack(dir.filePath(Files()[1])), 2);
}

TEST_F(CaptureRingTest, ADayFolderPerDay)
{
    // The first frame, at 23:59:59.001, opens a file in the 2026-12-09 folder. The next comes 61 s
    // later, at 00:01:00.002, finds the file past its 60 s age, and starts a new one in the next
    // day's folder.
    clock.Now = LocalUs("2026-12-09T23:59:59");
    TCaptureRing ring(dir.path(), With<TRingLimits>([](TRingLimits& v) { v.RotateUs = 60000000; }), clock.Function());
    WriteFrames(ring, 1);
    clock.Now += 61000000;
    WriteFrames(ring, 1);
    ring.Close();
    EXPECT_EQ(Files(), QStringList({"2026-12-09/20261209-235959.pcapng", "2026-12-10/20261210-000100.pcapng"}));
}

TEST_F(CaptureRingTest, EachLineHasItsNamedInterface)
{
    TCaptureRing ring(dir.path(), {}, clock.Function());
    // Lines added first get interfaces 0 and 1 in the order of AddLine, whatever the order of
    // their frames; a line never added gets the next number when it first writes.
    ring.AddLine("local/1");
    ring.AddLine("local/2");
    WriteFrames(ring, 2, 1000, "local/2");
    WriteFrames(ring, 3, 1000, "local/1");
    WriteFrames(ring, 1, 1000, "127.0.0.1:2662/1");
    ring.Close();
    ASSERT_EQ(Files().size(), 1);
    std::vector<uint32_t> interfaces;
    const TScanResult scan = ScanPcapng(dir.filePath(Files()[0]), [&](const TScannedPacket& packet, const QStringList&) {
        interfaces.push_back(packet.Interface);
        return true;
    });
    EXPECT_TRUE(scan.Complete);
    EXPECT_EQ(scan.Interfaces, QStringList({"local/1", "local/2", "127.0.0.1:2662/1"}));
    // local/2's two frames come first, then local/1's three, then the one frame of the line that
    // was never added.
    EXPECT_EQ(interfaces, std::vector<uint32_t>({1, 1, 0, 0, 0, 2}));
    EXPECT_EQ(ReadBack(dir.filePath(Files()[0])), 6);

    // The tshark check runs only when tshark is found on the PATH.
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    if (tshark.isEmpty())
        GTEST_SKIP() << "tshark is not installed";
    QProcess process;
    process.start(tshark, {"-r", dir.filePath(Files()[0]), "-T", "fields", "-e", "frame.interface_name", "-e",
                           "frame.p2p_dir"});
    // Waits up to 60 s for tshark to finish.
    ASSERT_TRUE(process.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(u'\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "local/2\t0"); // sent
    EXPECT_EQ(lines[1], "local/2\t1"); // received
    EXPECT_TRUE(lines[5].startsWith("127.0.0.1:2662/1"));
}

TEST_F(CaptureRingTest, AFileCutInsideABlockReadsUpToItsLastWholeBlock)
{
    TCaptureRing ring(dir.path(), {}, clock.Function());
    WriteFrames(ring, 10);
    ring.Close();
    const QString path = dir.filePath(Files()[0]);
    QFile file(path);
    // Cutting 7 octets off the end breaks the last block, the one holding the tenth packet.
    ASSERT_TRUE(file.resize(file.size() - 7));
    bool complete = true;
    // The reader and the scanner both keep the nine whole packets and report the file as
    // incomplete.
    EXPECT_EQ(ReadBack(path, &complete), 9);
    EXPECT_FALSE(complete);
    const TScanResult scan = ScanPcapng(path, {});
    EXPECT_FALSE(scan.Complete);
    EXPECT_EQ(scan.Packets, 9u);
}

TEST_F(CaptureRingTest, AGapIsANoteOnTheLineThatReadersPassOver)
{
    TCaptureRing ring(dir.path(), {}, clock.Function());
    WriteFrames(ring, 2);
    // On local/1, between frames, a gap runs from now to 5 s later, with a count of 3 and a text.
    ASSERT_TRUE(ring.WriteGap("local/1", clock.Now, clock.Now + 5000000, 3, "no trace: source lost"));
    clock.Now += 5000000;
    WriteFrames(ring, 2);
    ring.Close();
    // Only the four frames count as packets, yet the gap's text is among the file's octets.
    EXPECT_EQ(ReadBack(dir.filePath(Files()[0])), 4);
    const QByteArray bytes = [&] {
        QFile file(dir.filePath(Files()[0]));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    EXPECT_TRUE(bytes.contains("no trace: source lost"));
}

TEST_F(CaptureRingTest, ReopenStartsNewFiles)
{
    TCaptureRing ring(dir.path(), {}, clock.Function());
    WriteFrames(ring, 2);
    // One second later, so the file that Reopen starts gets a name that differs by its second.
    clock.Now += 1000000;
    ring.Reopen();
    WriteFrames(ring, 2);
    ring.Close();
    ASSERT_EQ(Files().size(), 2);
    for (const QString& file : Files())
        EXPECT_EQ(ReadBack(dir.filePath(file)), 2);
}

// A full disk: what is written stays valid, frames meanwhile are counted as
// lost, and recording resumes once space returns, the gap noted.
TEST_F(CaptureRingTest, AFullDiskLosesOnlyTheFramesMeanwhile)
{
    const QString folder = dir.filePath("small");
    // TSmallDisk mounts a 256k file system at folder; Mounted reports whether that worked.
    vtest::TSmallDisk disk(folder, "256k");
    if (!disk.Mounted())
        GTEST_SKIP() << "a small file system needs root";
    TCaptureRing ring(folder + "/rec", {}, clock.Function());
    QStringList states;
    ring.OnDiskState = [&states](const QString& text) { states << text; };
    // Twenty frames reach the disk before it fills.
    WriteFrames(ring, 20);
    ASSERT_TRUE(ring.Flush());
    disk.Fill();
    // taken counts every frame offered to the ring, including the 20 written before.
    uint64_t taken = 20;
    // Writing continues until the ring reports it is failing, at most 4000 times.
    for (int i = 0; i < 4000 && !ring.Failing(); ++i) {
        clock.Now += 1000;
        TPacketPlace place;
        ring.Write("local/1", clock.Now, true, TLapdSide::User, kFrame, place);
        ring.Flush();
        ++taken;
    }
    ASSERT_TRUE(ring.Failing());
    // The failure is reported once, with the system's error text.
    ASSERT_EQ(states.size(), 1);
    EXPECT_TRUE(states[0].contains("No space left on device")) << states[0].toStdString();
    const uint64_t lostAtFailure = ring.Lost();
    EXPECT_GE(lostAtFailure, 1u);
    // Frames meanwhile are lost, not kept in memory.
    for (int i = 0; i < 5; ++i) {
        clock.Now += 1000;
        TPacketPlace place;
        EXPECT_FALSE(ring.Write("local/1", clock.Now, true, TLapdSide::User, kFrame, place));
    }
    // Each write while failing returns false and adds one to Lost.
    EXPECT_EQ(ring.Lost(), lostAtFailure + 5);
    // Whatever is on the disk reads back whole.
    int onDisk = 0;
    for (const QString& file : CaptureFilesIn(folder + "/rec")) {
        bool complete = false;
        onDisk += ReadBack(file, &complete);
        EXPECT_TRUE(complete) << file.toStdString();
    }
    // Every frame offered up to the failure is either on disk or counted as lost.
    EXPECT_EQ(uint64_t(onDisk) + lostAtFailure, taken);

    // Removing the fill file gives the space back.
    ASSERT_TRUE(QFile::remove(folder + "/fill"));
    clock.Now += 2000000; // past the retry
    WriteFrames(ring, 3);
    ASSERT_TRUE(ring.Flush());
    EXPECT_FALSE(ring.Failing());
    ASSERT_EQ(states.size(), 2);
    // Recovery is reported as an empty text.
    EXPECT_TRUE(states[1].isEmpty());
    ring.Close();
    int after = 0;
    for (const QString& file : CaptureFilesIn(folder + "/rec"))
        after += ReadBack(file);
    // Frames lost meanwhile never reach the disk later; only the three new ones are added.
    EXPECT_EQ(after, onDisk + 3);
}

} // namespace
