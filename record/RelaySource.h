#pragma once
// A remote server's lines, recorded through a child process: the platform's
// CAPI library reaches one remote server per process (its configuration is
// per process), so each server gets a recorder of its own that streams its
// frames here ("vessik-cli record - --remote HOST:PORT"). A child that ends
// is started again with a growing pause; the time without it is a gap.

#include "RecordClock.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

class TRelaySource {
public:
    static constexpr uint64_t kFirstRetryUs = 1000000;
    static constexpr uint64_t kLastRetryUs = 60000000;

    // program and arguments of the child; prefix: the server's "HOST:PORT".
    TRelaySource(const QString& program, const QStringList& arguments, const QString& server, TRecordClock clock);
    ~TRelaySource();

    void Start();
    // Run now and then: starts the child again when due.
    void Check();
    void Stop();

    std::function<void(const QString& line, uint64_t timeUs, bool sent, const QByteArray& frame)> OnFrame;
    std::function<void(const QString& line, uint64_t fromUs, uint64_t toUs, const QString& reason)> OnGap;
    std::function<void(const QString& line)> OnLost;
    std::function<void(const QString& line)> OnLine; // a line the child records
    std::function<void(const QString& line, const QString& text)> OnMessage;

private:
    void Read();
    void Ended();

    QString m_program;
    QStringList m_arguments;
    QString m_server;
    TRecordClock m_clock;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_partial;
    std::set<QString> m_lines; // of the child now running
    std::set<QString> m_known; // every line the child ever reported
    bool m_stopping = false;
    uint64_t m_lostAtUs = 0; // 0: not lost
    uint64_t m_retryAtUs = 0;
    uint64_t m_retryPauseUs = kFirstRetryUs;
};

// The child's side: one text line per event on standard output.
QByteArray RelayFrameLine(const QString& line, uint64_t timeUs, bool sent, const QByteArray& frame);
QByteArray RelayGapLine(const QString& line, uint64_t fromUs, uint64_t toUs, const QString& reason);
QByteArray RelayLostLine(const QString& line);
QByteArray RelayReadyLine(const QString& line);
