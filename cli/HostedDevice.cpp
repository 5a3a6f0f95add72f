/*
 * Gathers the steps that commands hosting TCapi20 share. Open installs the signal pipe and opens
 * the driver, naming the loader's reason when it fails. Watch polls DeviceOpened every 500 ms.
 * StopTrace lets the trace drain before the close. ReportLost turns a lost device into exit status
 * 1.
 */
#include "HostedDevice.h"

#include "DeviceFailure.h"
#include "TFCapi20.h"

#include <QEventLoop>
#include <QTextStream>

namespace {

constexpr char kDefaultDriver[] = "capi2032.dll";
constexpr int kDeviceCheckMs = 500;
// What the controller already sent when the trace is switched off still gets
// its answer within this time.
constexpr int kDrainMs = 100;

} // namespace

QString DriverOrDefault(const QString& driver)
{
    return driver.isEmpty() ? QLatin1String(kDefaultDriver) : driver;
}

THostedDevice::THostedDevice(TCapi20& capi, const char* command, QTextStream& err)
    : m_capi(capi), m_command(command), m_err(err)
{
}

void THostedDevice::AppTrace(const QString& info)
{
    // m_opening limits the capture to a LoadCAPI line that arrives while OpenDevice runs; later
    // trace lines are ignored here.
    if (m_opening && info.contains(QLatin1String("LoadCAPI: ")))
        m_loaderText = WithoutTimeStamp(info);
}

bool THostedDevice::Open(const QString& driver, std::function<void()> onSignal)
{
    if (!m_signals.Install(std::move(onSignal))) {
        m_err << "vessik-cli " << m_command << ": cannot watch for signals\n";
        return false;
    }
    const QString name = DriverOrDefault(driver);
    m_opening = true;
    const bool opened = m_capi.OpenDevice(name);
    m_opening = false;
    if (!opened) {
        m_err << "vessik-cli " << m_command << ": cannot open the CAPI device \"" << name
              << "\": " << DeviceFailure(m_capi, m_loaderText) << '\n';
        return false;
    }
    return true;
}

void THostedDevice::Watch(std::function<void()> onLost)
{
    QObject::connect(&m_check, &QTimer::timeout, [this, onLost = std::move(onLost)] {
        // m_lost keeps onLost to a single call, although the timer goes on firing until
        // StopWatching.
        if (!m_lost && !m_capi.DeviceOpened()) {
            m_lost = true;
            onLost();
        }
    });
    m_check.start(kDeviceCheckMs);
}

void THostedDevice::StopWatching()
{
    m_check.stop();
}

void THostedDevice::StopTrace()
{
    if (m_lost)
        return;
    m_capi.StopTrace();
    // A local event loop runs for kDrainMs, so that answers to what the controller already sent
    // are still handled before the device is closed.
    QEventLoop drain;
    QTimer::singleShot(kDrainMs, &drain, &QEventLoop::quit);
    drain.exec();
}

int THostedDevice::ReportLost()
{
    if (!m_lost)
        return 0;
    m_err << "vessik-cli " << m_command << ": the CAPI device was closed: " << DeviceFailure(m_capi) << '\n';
    return 1;
}
