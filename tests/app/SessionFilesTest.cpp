// Live rows go to a session file as they arrive; Clear does not touch it;
// the sessions of the last seven days are offered under "Recent sessions"
// and older ones are removed. Every test uses a folder of its own.

#include "AppTestSupport.h"
#include "ListGrid.h"
#include "LogFile.h"
#include "MainWindow.h"
#include "SessionFiles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QByteArray Read(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Touch(const QString& fileName, const QByteArray& text)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Append is given a fixed time, and the file is named after it, so the name can be checked
// exactly; the row's trailing space in the data field is not written, as the expected bytes show.
TEST(SessionLog, WritesEachRowAsItArrivesInTheLogFormat)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("state/Vessik");
    // The constructor only takes the folder: the file name stays empty and the folder is not
    // created until the first Append.
    TSessionLog session(folder);
    EXPECT_TRUE(session.FileName().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder)); // nothing before the first row
    const QDateTime now(QDate(2026, 12, 13), QTime(14, 58, 1));
    const QStringView first[] = {u"10:00:00,000", u"R", u"setup(05)", u"02 FF 03 "};
    ASSERT_TRUE(session.Append(first, now));
    EXPECT_EQ(QFileInfo(session.FileName()).fileName(), "session-20261213-145801.log");
    // On disk at once, as a log that loads.
    EXPECT_EQ(Read(session.FileName()), "\xEF\xBB\xBF" "10:00:00,000;R;setup(05);02 FF 03\r\n");
    const QStringView second[] = {u"10:00:00,100", u"T", u"alerting(05)", u"00 01 "};
    ASSERT_TRUE(session.Append(second, now));
    TLogRows rows;
    // The written lines are read back with ';' as the separator and four columns, the same
    // settings the window uses for its logs.
    ASSERT_EQ(LoadLog(session.FileName(), u';', 4, false, rows), TLogLoad::Loaded);
    EXPECT_EQ(rows.Count(), 2);

    // A second window started in the same second gets a file of its own.
    TSessionLog other(folder);
    ASSERT_TRUE(other.Append(first, now));
    // Both logs share the folder and the start second, so the second one takes a "-2" suffix
    // instead of writing into the first file.
    EXPECT_EQ(QFileInfo(other.FileName()).fileName(), "session-20261213-145801-2.log");

    // Sessions is asked a minute after the start, and both files are listed; the row counts add up
    // to 3, two rows in the first file and one in the other.
    const auto sessions = TSessionLog::Sessions(folder, now.addSecs(60));
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].Started, now);
    qint64 rowsInAll = 0;
    for (const TSessionInfo& info : sessions)
        rowsInAll += info.Rows;
    EXPECT_EQ(rowsInAll, 3);
}

TEST(SessionLog, OnlyTheLastSevenDaysAreOfferedAndOlderOnesRemoved)
{
    QTemporaryDir dir;
    const QDateTime now(QDate(2026, 12, 13), QTime(12, 0));
    // The two older files lie an hour on either side of the seven-day limit: 6 days 23 hours
    // before now is kept, and 7 days 1 hour is past it.
    Touch(dir.filePath("session-20261206-130000.log"), "\xEF\xBB\xBF" "a;R;m;01\r\n");  // 6 days 23 hours
    Touch(dir.filePath("session-20261206-110000.log"), "\xEF\xBB\xBF" "a;R;m;01\r\n");  // 7 days 1 hour
    Touch(dir.filePath("session-20261213-110000.log"), "\xEF\xBB\xBF" "a;R;m;01\r\nb;T;m;02\r\n");
    Touch(dir.filePath("notes.log"), "mine");
    Touch(dir.filePath("session-garbage.log"), "x");
    // The result is newest first, and names that are not session-date-time are skipped, so only
    // two of the five files are listed.
    const auto sessions = TSessionLog::Sessions(dir.path(), now);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(QFileInfo(sessions[0].File).fileName(), "session-20261213-110000.log");
    EXPECT_EQ(sessions[0].Rows, 2);
    EXPECT_EQ(QFileInfo(sessions[1].File).fileName(), "session-20261206-130000.log");
    // RemoveOld returns how many files it deleted: only the one past seven days.
    EXPECT_EQ(TSessionLog::RemoveOld(dir.path(), now), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("session-20261206-110000.log")));
    // Files that are no sessions stay.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("notes.log")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("session-garbage.log")));
}

TEST(SessionLog, AFolderThatCannotBeMadeStopsNothing)
{
    QTemporaryDir dir;
    // A plain file named "file" stands where a folder is needed, so "file/Vessik" cannot be
    // created.
    Touch(dir.filePath("file"), "x");
    TSessionLog session(dir.filePath("file/Vessik"));
    const QStringView row[] = {u"t", u"R", u"m", u"01 "};
    // Append is tried twice to show that a failed attempt leaves the log usable for another call:
    // each call returns false and no file name is set.
    EXPECT_FALSE(session.Append(row));
    EXPECT_FALSE(session.Append(row));
    EXPECT_TRUE(session.FileName().isEmpty());
}

class SessionWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TfrmMain::SetSettingsFile({});
        // Each test points the state folder into its own temporary directory; TearDown destroys
        // the window before clearing the folder again.
        TfrmMain::SetStateFolder(dir.filePath("state"));
    }
    void TearDown() override
    {
        window.reset();
        TfrmMain::SetStateFolder({});
    }

    QMenu* SessionsMenu() const
    {
        // The submenu is built when the Save menu's aboutToShow fires; its own aboutToShow is
        // emitted as well so that its entries are filled. A null result means no submenu was made.
        emit window->SaveMenu->aboutToShow();
        auto* menu = window->SaveMenu->findChild<QMenu*>("SessionsMenu");
        if (menu != nullptr)
            emit menu->aboutToShow();
        return menu;
    }

    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(SessionWindowTest, ClearLosesNothingAndTheSessionIsOfferedAgain)
{
    window = std::make_unique<TfrmMain>(dir.filePath("no-such-driver.so"));
    EXPECT_TRUE(window->SessionFile().isEmpty());
    // Rows fed through Capi20L3Trace are live rows, and they start the session file inside the
    // state folder.
    window->Capi20L3Trace(0, "10:00:00,000: R: setup(05): 02 FF 03 08 01 05 05 ");
    window->Capi20L3Trace(0, "10:00:00,100: T: alerting(05): 00 01 00 00 08 01 85 01 ");
    ASSERT_FALSE(window->SessionFile().isEmpty());
    EXPECT_TRUE(window->SessionFile().startsWith(dir.filePath("state")));
    // Clear empties the list, but the file still loads with both rows.
    window->btClear->click();
    EXPECT_EQ(window->HexData->RowCount(), 0);
    TLogRows rows;
    ASSERT_EQ(LoadLog(window->SessionFile(), u';', 4, false, rows), TLogLoad::Loaded);
    EXPECT_EQ(rows.Count(), 2);

    // A loaded log is no live row: it does not go to the session.
    const QString session = window->SessionFile();
    QMenu* menu = SessionsMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "Recent sessions");
    ASSERT_EQ(menu->actions().size(), 1);
    // The entry's text ends with the session's row count, and its tooltip is the full path of the
    // file.
    EXPECT_TRUE(menu->actions()[0]->text().endsWith(" \u00B7 2 rows"));
    EXPECT_EQ(menu->actions()[0]->toolTip(), session);
    menu->actions()[0]->trigger();
    EXPECT_EQ(window->HexData->RowCount(), 2);
    EXPECT_EQ(window->HexData->Text(1, 2), "alerting(05)");
    rows.Clear();
    // Loading the session through the menu put two rows in the list; the file still has two, so
    // the loaded rows were not appended to it.
    ASSERT_EQ(LoadLog(session, u';', 4, false, rows), TLogLoad::Loaded);
    EXPECT_EQ(rows.Count(), 2);
}

TEST_F(SessionWindowTest, WithoutAStateFolderNoSessionIsWritten)
{
    // The folder is cleared before the window is built, so no session is started, no submenu is
    // made, and the folder is never created.
    TfrmMain::SetStateFolder({});
    window = std::make_unique<TfrmMain>(dir.filePath("no-such-driver.so"));
    window->Capi20L3Trace(0, "10:00:00,000: R: setup(05): 02 FF 03 ");
    EXPECT_TRUE(window->SessionFile().isEmpty());
    emit window->SaveMenu->aboutToShow();
    EXPECT_EQ(window->SaveMenu->findChild<QMenu*>("SessionsMenu"), nullptr);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("state")));
}

TEST_F(SessionWindowTest, OldSessionsAreRemovedWhenTheWindowStarts)
{
    // A session far older than seven days is placed first; building the window removes it, and the
    // submenu then holds only one disabled entry.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("state")));
    const QString old = dir.filePath("state/session-20000101-000000.log");
    Touch(old, "\xEF\xBB\xBF");
    window = std::make_unique<TfrmMain>(dir.filePath("no-such-driver.so"));
    EXPECT_FALSE(QFileInfo::exists(old));
    QMenu* menu = SessionsMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_FALSE(menu->actions()[0]->isEnabled()); // "No sessions in the last 7 days"
}

} // namespace
