/*
 * Captures one controller's D-channel frames through a CAPI component. Open creates the component,
 * checks the controller number and trace support, and starts the trace; each layer-3 trace line is
 * parsed in TraceLine and handed on through OnFrame. Check, called periodically, turns a closed
 * device into Lost and then retries Open, doubling the pause from one second up to a minute. After
 * a successful retry it reports the time without trace through OnGap. Stop switches the trace off
 * and runs a short event loop so that frames already sent arrive before closing.
 */
#include "ControllerSource.h"

#include "CaptureRows.h"
#include "TFCapi20.h"
#include "TraceRow.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace {

// What the controller sent before its trace was switched off still arrives within this.
constexpr int kDrainMs = 100;

QString Hex(uint16_t value)
{
    // Four hex digits with an upper-case body and a lower-case prefix: 0x300a gives "0x300A".
    return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x"));
}

} // namespace

TControllerSource::TControllerSource(const QString& driver, uint32_t controller, const QString& line,
                                     TRecordClock clock)
    : m_driver(driver), m_controller(controller), m_line(line), m_clock(std::move(clock))
{
}

TControllerSource::~TControllerSource()
{
    Stop();
}

void TControllerSource::TraceLine(const QString& line)
{
    // The arrival time is taken before parsing, so the stamp is as close as possible to the line's
    // arrival.
    const uint64_t now = m_clock();
    const auto columns = SplitTraceLine(line);
    if (!columns)
        return;
    const auto frame = FrameFromData(QStringView((*columns)[kDataColumn]).toUtf8());
    if (!frame || frame->isEmpty() || !OnFrame)
        return;
    // A direction column of "T" marks the frame as sent.
    OnFrame(m_line, now, (*columns)[kDirectionColumn] == u"T", *frame);
}

bool TControllerSource::Open()
{
    m_capi = std::make_unique<TCapi20>();
    m_capi->setController(m_controller);
    m_capi->SetL2Display(true);
    // The handlers are set before OpenDevice, so loader messages produced while opening end up in
    // m_loaderText for the error text.
    m_capi->OnL3Trace = [this](uint32_t, const QString& line) { TraceLine(line); };
    m_capi->OnAppTrace = [this](uint32_t, const QString& info) {
        if (info.contains(QLatin1String("LoadCAPI: ")))
            m_loaderText = info.section(QStringLiteral(": "), 1);
    };
    m_loaderText.clear();
    if (!m_capi->OpenDevice(m_driver)) {
        const QString fatal = m_capi->FatalMessage();
        m_error = QStringLiteral("cannot open the CAPI device \"%1\": %2")
                      .arg(m_driver, !fatal.isEmpty() ? fatal : !m_loaderText.isEmpty() ? m_loaderText : m_capi->GetManufacturer());
        m_capi.reset();
        return false;
    }
    m_controllerCount = m_capi->ControllerCount();
    // A controller number up to the reported count is accepted.
    if (m_controller > m_controllerCount) {
        m_error = QStringLiteral("the driver \"%1\" has no controller %2 (it offers %3)")
                      .arg(m_driver)
                      .arg(m_controller)
                      .arg(m_controllerCount);
        m_capi->CloseDevice();
        m_capi.reset();
        return false;
    }
    if (m_capi->TraceForm() == TCapi20::TTraceForm::None) {
        m_error = QStringLiteral("the controller offers no D-channel trace: %1").arg(m_capi->GetManufacturer());
        m_capi->CloseDevice();
        m_capi.reset();
        return false;
    }
    if (const uint16_t info = m_capi->TraceRequest(true); info != 0) {
        m_error = QStringLiteral("the trace could not be started (%1): %2").arg(Hex(info), m_capi->GetManufacturer());
        m_capi->CloseDevice();
        m_capi.reset();
        return false;
    }
    m_running = true;
    return true;
}

bool TControllerSource::Start()
{
    if (Open())
        return true;
    // A failed first start counts as lost from now, so the first successful Check reports the gap
    // from this moment.
    m_lostAtUs = m_clock();
    m_retryAtUs = m_lostAtUs + m_retryPauseUs;
    return false;
}

void TControllerSource::Lost(const QString& why)
{
    m_running = false;
    m_lostAtUs = m_clock();
    // A fresh loss starts the back-off again at one second.
    m_retryPauseUs = kFirstRetryUs;
    m_retryAtUs = m_lostAtUs + m_retryPauseUs;
    if (m_capi) {
        m_capi->CloseDevice();
        m_capi.reset();
    }
    if (OnMessage)
        OnMessage(m_line, QStringLiteral("the source was lost: %1; trying again").arg(why));
    if (OnLost)
        OnLost(m_line);
}

void TControllerSource::Check()
{
    const uint64_t now = m_clock();
    if (m_running) {
        if (m_capi && m_capi->DeviceOpened())
            return;
        const QString fatal = m_capi ? m_capi->FatalMessage() : QString();
        Lost(fatal.isEmpty() ? QStringLiteral("the CAPI device was closed") : fatal);
        return;
    }
    if (now < m_retryAtUs)
        return;
    if (Open()) {
        if (OnMessage)
            OnMessage(m_line, QStringLiteral("recording again"));
        if (OnGap)
            OnGap(m_line, m_lostAtUs, now, QStringLiteral("no trace: %1").arg(m_error.isEmpty() ? QStringLiteral("source lost") : m_error));
        m_retryPauseUs = kFirstRetryUs;
        return;
    }
    // Pauses grow 1, 2, 4, 8, 16, 32 seconds, then stay at 60.
    m_retryPauseUs = std::min(m_retryPauseUs * 2, kLastRetryUs);
    m_retryAtUs = now + m_retryPauseUs;
}

void TControllerSource::Stop()
{
    if (!m_capi)
        return;
    // The drain runs only while a trace is on and the device is still open; otherwise nothing more
    // can arrive.
    if (m_running && m_capi->DeviceOpened()) {
        m_capi->StopTrace();
        QEventLoop drain;
        QTimer::singleShot(kDrainMs, &drain, &QEventLoop::quit);
        drain.exec();
    }
    m_running = false;
    m_capi->CloseDevice();
    m_capi.reset();
}
