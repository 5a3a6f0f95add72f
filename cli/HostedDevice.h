#pragma once
// The start and end that the commands hosting the component share: signal
// handlers that end the event loop, the driver opened (the platform's when
// none is named) or why not, a watch that notices when the component closed a
// device that failed for good, and the trace drained before the close.

#include "SignalPipe.h"

#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>

class QTextStream;
class TCapi20;

// The driver name that stands for the platform's CAPI library when none is given.
QString DriverOrDefault(const QString& driver);

class THostedDevice {
public:
    // Messages go to `err` as "vessik-cli COMMAND: ...".
    THostedDevice(TCapi20& capi, const char* command, QTextStream& err);

    // For the component's OnAppTrace: keeps the loader's line, which says why
    // a library could not be loaded, while the device opens.
    void AppTrace(const QString& info);

    // Installs the signal handlers (`onSignal` runs on the event loop) and
    // opens the device; false, after saying why, when either failed.
    bool Open(const QString& driver, std::function<void()> onSignal);

    // Checks twice a second whether the device is still open; `onLost` runs
    // when it is not.
    void Watch(std::function<void()> onLost);
    void StopWatching();
    bool Lost() const { return m_lost; }

    // Switches the trace off and lets the controller's last lines arrive,
    // unless the device was lost.
    void StopTrace();

    // After the device was closed: 1 after saying why when it was lost, else 0.
    int ReportLost();

private:
    TCapi20& m_capi;
    const char* m_command;
    QTextStream& m_err;
    TSignalPipe m_signals;
    QTimer m_check;
    std::atomic<bool> m_opening{false};
    QString m_loaderText; // written by the opening thread only
    bool m_lost = false;
};
