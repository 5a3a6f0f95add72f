// Retention: files beyond the days to keep, and the oldest beyond the size to
// keep, are removed; never the file being written; empty day folders go.

#include "Retention.h"
#include "RecordTestSupport.h"

#include <QDir>
#include <QFile>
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

// Microseconds in a day: 86,400 s × 1,000,000 = 86,400,000,000, which needs the 64-bit literal
// because it exceeds 32 bits.
constexpr uint64_t kDayUs = 86400ull * 1000000;

class RetentionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // A fixed instant, so every file's age is measured against it and not against the real clock.
    uint64_t now = LocalUs("2026-12-20T12:00:00");
    // A capture file of `size` octets last written `daysAgo` days before now.
    void Make(const QString& name, qint64 size, int daysAgo)
    {
        // Creates the day folder, which is the part of the name before the first '/', e.g.
        // "2026-12-10".
        QDir(dir.path()).mkpath(name.section(u'/', 0, 0));
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        ASSERT_TRUE(file.flush()); // else closing would stamp it again
        // The stamp is now minus daysAgo days, turned from µs into ms by dividing by 1000; for
        // daysAgo 10 that is now − 864,000,000,000 µs.
        ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(qint64((now - uint64_t(daysAgo) * kDayUs) / 1000)),
                                     QFileDevice::FileModificationTime));
    }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Four capture files of 100 octets each, 10, 5, 4 and 0 days old, 400 octets in all.
        Make("2026-12-10/20261210-000000.pcapng", 100, 10);
        Make("2026-12-15/20261215-000000.pcapng", 100, 5);
        Make("2026-12-15/20261215-120000.pcapng", 100, 4);
        Make("2026-12-20/20261220-000000.pcapng", 100, 0);
        // A 1000-octet file that is no capture file: the tests below show it is never listed,
        // never removed and not counted against the size to keep.
        QFile other(dir.filePath("calls.jsonl"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(QByteArray(1000, 'x'));
    }
};

TEST_F(RetentionTest, ListsCaptureFilesOldestFirst)
{
    // Here oldest first and name order agree, since names and ages rise together.
    EXPECT_EQ(CaptureFiles(dir.path()), QStringList({"2026-12-10/20261210-000000.pcapng", "2026-12-15/20261215-000000.pcapng",
                                                     "2026-12-15/20261215-120000.pcapng", "2026-12-20/20261220-000000.pcapng"}));
}

TEST_F(RetentionTest, NoLimitsKeepEverything)
{
    // Empty limits and no file being written: nothing goes.
    EXPECT_TRUE(ApplyRetention(dir.path(), {}, now, {}).isEmpty());
    EXPECT_EQ(CaptureFiles(dir.path()).size(), 4);
}

TEST_F(RetentionTest, RemovesFilesOlderThanTheDaysToKeepAndTheirEmptyFolders)
{
    // Only the 10-day-old file is beyond 6 days; its folder is left empty and so goes too.
    const QStringList removed = ApplyRetention(dir.path(), With<TRetentionLimits>([](TRetentionLimits& v) { v.KeepUs = 6 * kDayUs; }), now, {});
    EXPECT_EQ(removed, QStringList({"2026-12-10/20261210-000000.pcapng"}));
    EXPECT_FALSE(QDir(dir.filePath("2026-12-10")).exists());
    // Runs on the already pruned folder: with 4 days + 1 µs the 5-day-old file goes, and the
    // 4-day-old one is inside by 1 µs.
    EXPECT_EQ(ApplyRetention(dir.path(), With<TRetentionLimits>([](TRetentionLimits& v) { v.KeepUs = 4 * kDayUs + 1; }), now, {}),
              QStringList({"2026-12-15/20261215-000000.pcapng"}));
    EXPECT_TRUE(QDir(dir.filePath("2026-12-15")).exists()); // still holds a file
}

TEST_F(RetentionTest, RemovesTheOldestBeyondTheSizeToKeep)
{
    // 400 octets against 250: dropping the oldest leaves 300, still over, and dropping the next
    // leaves 200, so exactly two go.
    const QStringList removed = ApplyRetention(dir.path(), With<TRetentionLimits>([](TRetentionLimits& v) { v.KeepBytes = 250; }), now, {});
    EXPECT_EQ(removed, QStringList({"2026-12-10/20261210-000000.pcapng", "2026-12-15/20261215-000000.pcapng"}));
    EXPECT_EQ(CaptureFiles(dir.path()).size(), 2);
    EXPECT_TRUE(QFile::exists(dir.filePath("calls.jsonl")));
}

TEST_F(RetentionTest, NeverRemovesTheFileBeingWritten)
{
    // Both limits alone would remove all four files, but the named one is spared, so three go.
    const QStringList removed =
        ApplyRetention(dir.path(), With<TRetentionLimits>([](TRetentionLimits& v) { v.KeepUs = 1; v.KeepBytes = 1; }), now, "2026-12-15/20261215-120000.pcapng");
    EXPECT_EQ(removed.size(), 3);
    EXPECT_EQ(CaptureFiles(dir.path()), QStringList({"2026-12-15/20261215-120000.pcapng"}));
}

} // namespace
