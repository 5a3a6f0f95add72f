#pragma once
// One source of frames: a CAPI component bound to a driver and one of its
// controllers with the D-channel trace on, layer 2 included. When the driver
// fails or the remote server goes away, the source closes, tries again with a
// growing pause, and reports the time it had nothing as a gap.

#include "RecordClock.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TCapi20;

class TControllerSource {
public:
    static constexpr uint64_t kFirstRetryUs = 1000000;
    static constexpr uint64_t kLastRetryUs = 60000000;

    // line: the name the line's frames are recorded under.
    TControllerSource(const QString& driver, uint32_t controller, const QString& line, TRecordClock clock);
    ~TControllerSource();
    TControllerSource(const TControllerSource&) = delete;
    TControllerSource& operator=(const TControllerSource&) = delete;

    // Opens the device and starts the trace; false, with ErrorString(),
    // when that failed (Check tries again later).
    bool Start();
    // Run now and then: notices a lost device and opens it again when due.
    void Check();
    // Switches the trace off, lets the last frames arrive, closes.
    void Stop();

    bool Running() const { return m_running; }
    const QString& Line() const { return m_line; }
    QString ErrorString() const { return m_error; }
    // How many controllers the driver offers (after a successful Start).
    uint16_t ControllerCount() const { return m_controllerCount; }

    std::function<void(const QString& line, uint64_t timeUs, bool sent, const QByteArray& frame)> OnFrame;
    std::function<void(const QString& line, uint64_t fromUs, uint64_t toUs, const QString& reason)> OnGap;
    std::function<void(const QString& line, const QString& text)> OnMessage;
    std::function<void(const QString& line)> OnLost;

private:
    bool Open();
    void Lost(const QString& why);
    void TraceLine(const QString& line);

    QString m_driver;
    uint32_t m_controller;
    QString m_line;
    TRecordClock m_clock;
    std::unique_ptr<TCapi20> m_capi;
    bool m_running = false;
    uint64_t m_lostAtUs = 0;
    uint64_t m_retryAtUs = 0;
    uint64_t m_retryPauseUs = kFirstRetryUs;
    uint16_t m_controllerCount = 0;
    QString m_loaderText;
    QString m_error;
};
