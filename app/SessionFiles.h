#pragma once
// The rows of a live trace are written, as they arrive, to a session file in
// the user's state folder (a log file, each row flushed), so that a Clear, a
// quit or a crash loses nothing. The sessions of the last days are offered
// again; older ones are removed.

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <memory>
#include <span>
#include <vector>

class TLogWriter;

// $XDG_STATE_HOME/Vessik, or ~/.local/state/Vessik.
QString DefaultStateFolder();

struct TSessionInfo {
    QString File;
    QDateTime Started;
    qint64 Rows = 0;
};

class TSessionLog {
public:
    static constexpr int kKeepDays = 7;

    explicit TSessionLog(QString folder);
    ~TSessionLog();
    TSessionLog(const TSessionLog&) = delete;
    TSessionLog& operator=(const TSessionLog&) = delete;

    // Appends a row; the file is made with the first one. False when it
    // could not be written (the trace goes on without it).
    bool Append(std::span<const QStringView> texts, const QDateTime& now = QDateTime::currentDateTime());
    // The file of this session; "" before the first row.
    QString FileName() const { return m_fileName; }
    void Close();

    // The sessions started in the last kKeepDays days, the newest first.
    static std::vector<TSessionInfo> Sessions(const QString& folder, const QDateTime& now);
    // Removes the sessions older than that; returns how many.
    static int RemoveOld(const QString& folder, const QDateTime& now);

private:
    QString m_folder;
    QString m_fileName;
    std::unique_ptr<TLogWriter> m_writer;
    bool m_failed = false;
};
