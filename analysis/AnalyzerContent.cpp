// Message content: mandatory elements, element order and repetition,
// message types, elements cut short, the call reference's length.

#include "AnalyzerState.h"
#include "MessageTable.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

std::string ElementText(uint8_t identifier)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", identifier);
    const std::string_view name = ElementName(identifier);
    return name.empty() ? std::string(hex) : std::string(name) + " (" + hex + ")";
}

std::string MessageText(uint8_t messageType)
{
    const std::string_view name = MessageName(messageType);
    if (!name.empty())
        return std::string(name);
    char hex[24];
    std::snprintf(hex, sizeof hex, "message type 0x%02X", messageType);
    return hex;
}

} // namespace

void TAnalyzer::TState::CheckContent(const TCall* call, bool firstAnswer, bool firstClearing)
{
    const TFrameView& v = view;
    const TFindingPlace place = call ? PlaceOf(*call) : TFindingPlace::Link(v.tei);
    TCall* mutableCall = const_cast<TCall*>(call);
    if (v.hasCallReference && v.callReferenceLength != 0 && v.callReferenceLength != options.callReferenceOctets)
        EmitHere(TCheck::CallReferenceLength, place,
                 "call reference of " + std::to_string(v.callReferenceLength) + " octets where the interface uses "
                     + std::to_string(options.callReferenceOctets),
                 mutableCall);
    if (!v.hasMessageType)
        return;
    const std::string message = MessageText(v.messageType);
    if (MessageName(v.messageType).empty())
        EmitHere(TCheck::UnknownMessageType, place, "unknown " + message, mutableCall);

    std::array<bool, 128> seen{};
    std::array<int, 8> lastInCodeset;
    lastInCodeset.fill(-1);
    bool cutShort = false;
    for (uint32_t i = 0; i < v.elementCount; ++i) {
        const TElementSeen& e = v.elements[i];
        if (e.truncated && !cutShort) {
            cutShort = true;
            EmitHere(TCheck::ElementCutShort, place,
                     "information element " + ElementText(e.identifier) + " of " + message
                         + " cut short by the end of the frame",
                     mutableCall);
        }
        if (e.identifier >= 0x80 || e.codeset != 0)
            continue; // single-octet elements have their own places; other codesets their own rules
        if (e.identifier < lastInCodeset[0])
            EmitHere(TCheck::ElementOutOfOrder, place,
                     "information element " + ElementText(e.identifier) + " after "
                         + ElementText(uint8_t(lastInCodeset[0])) + " in " + message,
                     mutableCall);
        else
            lastInCodeset[0] = e.identifier;
        if (seen[e.identifier] && IsSingleOccurrence(e.identifier))
            EmitHere(TCheck::ElementRepeated, place,
                     "information element " + ElementText(e.identifier) + " repeated in " + message, mutableCall);
        seen[e.identifier] = true;
    }
    if (cutShort || v.elementsOverflow)
        return; // what is missing may be past the cut

    const bool fromNetwork = v.FromNetwork();
    for (const TMandatoryElement& rule : MandatoryElements()) {
        if (rule.messageType != v.messageType || seen[rule.element])
            continue;
        if ((rule.from == TMandatoryFrom::Network && !fromNetwork) || (rule.from == TMandatoryFrom::User && fromNetwork))
            continue;
        if ((rule.when == TMandatoryWhen::FirstAnswer && !firstAnswer)
            || (rule.when == TMandatoryWhen::FirstClearing && !firstClearing))
            continue;
        std::string text = message + " without " + ElementText(rule.element);
        if (rule.when == TMandatoryWhen::FirstAnswer)
            text += " in the network's first answer to SETUP";
        else if (rule.when == TMandatoryWhen::FirstClearing)
            text += " as the first clearing message";
        EmitHere(TCheck::MandatoryElementMissing, place, std::move(text), mutableCall);
    }
}
