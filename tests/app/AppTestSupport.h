#pragma once
// The window tests run with an application object (offscreen) and, where a
// controller is needed, on the simulated one.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

inline const QString kSimLibrary = QStringLiteral(VESSIK_SIM_LIBRARY);

// Two calls on call reference 1: the user's (set up, answered, cleared by the
// user) and, in its middle, the network's (offered, alerted, busy). A TEI
// request between them has no layer 3.
inline constexpr const char* kScenario = R"(
T 00 01 00 00 08 01 01 05 04 03 80 90 A3 6C 04 81 34 35 36 70 04 81 31 32 33
R 02 01 00 02 08 01 81 02
R 02 01 02 02 08 01 01 05 04 03 80 90 A3 70 04 81 37 38 39
T FE FF 03 0F 7C 5A 01 FF
T 00 01 02 04 08 01 81 01
R 02 01 04 04 08 01 81 07
T 00 01 04 06 08 01 01 0F
R 02 01 06 06 08 01 01 45 08 02 80 91
T 00 01 06 08 08 01 01 45 08 02 80 90
R 02 01 08 08 08 01 81 4D
T 00 01 08 0A 08 01 01 5A
)";
inline constexpr int kScenarioRows = 11;

// Runs the event loop until done() holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs the event loop for a while (for things that must not happen).
void PumpFor(int ms);

// Octets from hex pairs separated by blanks.
QByteArray Hex(const char* text);
// The trace line's hex column for octets: "02 FF 03 ".
QString HexColumn(const QByteArray& octets);

// A MANUFACTURER_IND of the AVM trace: controller 1, class 0, function 1,
// the kind word and the frame.
std::vector<uint8_t> AvmTraceIndication(uint16_t kind, const QByteArray& frame, uint16_t number = 1);
// Queues a received message for the newest application of the simulated card.
uint32_t Inject(const std::vector<uint8_t>& message);

// The MANUFACTURER requests the application put on the simulated card.
std::vector<std::vector<uint8_t>> ManufacturerRequests();
// The parameters after the controller of the AVM trace switch.
std::vector<uint8_t> AvmTraceSwitch(bool on);
