#include "DemoLines.h"

#include <cstdlib>
#include <cstring>

namespace vsim {

namespace {

constexpr uint8_t kQ931 = 0x08;
// Number elements whose last digit marks the controller.
constexpr uint8_t kNumberElements[] = {0x4C /* connected */, 0x6C /* calling */, 0x70 /* called */};

bool IsNumberElement(uint8_t id)
{
    for (const uint8_t element : kNumberElements)
        if (element == id)
            return true;
    return false;
}

// Where Q.931 starts in a LAPD frame: after the address and a UI or I
// control field; 0 for other frames.
size_t Layer3Start(const std::vector<uint8_t>& frame)
{
    if (frame.size() < 4)
        return 0;
    const uint8_t control = frame[2];
    if (control == 0x03)
        return 3; // UI
    if ((control & 0x01) == 0)
        return 4; // I frame: two control octets
    return 0;
}

void ShiftFrame(std::vector<uint8_t>& frame, uint32_t shift)
{
    size_t at = Layer3Start(frame);
    if (at == 0 || at + 3 > frame.size() || frame[at] != kQ931)
        return;
    const size_t referenceLength = frame[at + 1] & 0x0F;
    at += 2;
    if (referenceLength == 1 && at < frame.size() && (frame[at] & 0x7F) != 0)
        frame[at] = uint8_t((frame[at] & 0x80) | (((frame[at] & 0x7F) + 16 * shift) & 0x7F));
    at += referenceLength + 1; // the reference, then the message type
    while (at < frame.size()) {
        const uint8_t id = frame[at];
        if (id & 0x80) { // single-octet element
            ++at;
            continue;
        }
        if (at + 1 >= frame.size())
            return;
        const size_t length = frame[at + 1];
        const size_t end = at + 2 + length;
        if (end > frame.size())
            return;
        if (IsNumberElement(id) && length >= 2) {
            uint8_t& digit = frame[end - 1];
            if (digit >= '0' && digit <= '9')
                digit = uint8_t('0' + (digit - '0' + shift) % 10);
        }
        at = end;
    }
}

} // namespace

uint32_t ControllersFromEnvironment()
{
    const char* text = std::getenv("VESSIK_SIM_CONTROLLERS");
    if (text == nullptr || *text == 0)
        return 1;
    char* end = nullptr;
    const unsigned long count = std::strtoul(text, &end, 10);
    if (*end != 0 || count < 1)
        return 1;
    return count > kMaxControllers ? kMaxControllers : uint32_t(count);
}

TTraceScenario DemoOfController(const TTraceScenario& demo, uint32_t controller)
{
    TTraceScenario shifted = demo;
    if (controller <= 1)
        return shifted;
    for (TTraceStep& step : shifted.Steps)
        if (!step.IsWait && !step.IsMessage)
            ShiftFrame(step.Frame, controller - 1);
    return shifted;
}

} // namespace vsim
