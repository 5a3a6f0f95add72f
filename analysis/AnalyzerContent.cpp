// Message content: mandatory elements, element order and repetition,
// message types, elements cut short, the call reference's length.

#include "AnalyzerState.h"
#include "MessageTable.h"

#include <string>

namespace {

std::string Hex(uint8_t value)
{
    constexpr char kDigits[] = "0123456789ABCDEF";
    // Example: 44 is 2*16+12, giving "0x2C".
    return {'0', 'x', kDigits[value >> 4], kDigits[value & 15]};
}

std::string ElementText(uint8_t identifier)
{
    const std::string_view name = ElementName(identifier);
    return name.empty() ? Hex(identifier) : std::string(name) + " (" + Hex(identifier) + ")";
}

std::string MessageText(uint8_t messageType)
{
    const std::string_view name = MessageName(messageType);
    return name.empty() ? "message type " + Hex(messageType) : std::string(name);
}

} // namespace

// The call may be null, and then findings go to the link of the frame's TEI. Mandatory elements
// are checked only when no element was cut short and the element list did not overflow.
void TAnalyzer::TState::CheckContent(const TCall* call, bool firstAnswer, bool firstClearing)
{
    const TFrameView& v = view;
    const TFindingPlace place = call ? PlaceOf(*call) : TFindingPlace::Link(v.tei);
    // The cast lets EmitHere raise the call's worst finding.
    TCall* mutableCall = const_cast<TCall*>(call);
    if (v.hasCallReference && v.callReferenceLength != 0 && v.callReferenceLength != options.callReferenceOctets)
        EmitHere(TCheck::CallReferenceLength, place,
                 "call reference of " + std::to_string(v.callReferenceLength) + " octets where the interface uses "
                     + std::to_string(options.callReferenceOctets),
                 mutableCall);
    if (!v.hasMessageType)
        return;
    // Made only for a finding: most messages have none.
    const auto message = [&] { return MessageText(v.messageType); };
    if (MessageName(v.messageType).empty())
        EmitHere(TCheck::UnknownMessageType, place, "unknown " + message(), mutableCall);

    // Element identifiers below 0x80 fill 128 bits: id >> 6 picks the word and id & 63 the bit, so
    // 112 is word 1, bit 48.
    uint64_t seen[2] = {0, 0}; // codeset-0 variable-length elements, by identifier
    const auto wasSeen = [&seen](uint8_t id) { return (seen[id >> 6] >> (id & 63)) & 1; };
    // Only the slot for codeset 0 is used.
    std::array<int, 8> lastInCodeset;
    lastInCodeset.fill(-1);
    bool cutShort = false;
    for (uint32_t i = 0; i < v.elementCount; ++i) {
        const TElementSeen& e = v.elements[i];
        // Only the first element cut short is reported for each message.
        if (e.truncated && !cutShort) {
            cutShort = true;
            EmitHere(TCheck::ElementCutShort, place,
                     "information element " + ElementText(e.identifier) + " of " + message()
                         + " cut short by the end of the frame",
                     mutableCall);
        }
        if (e.identifier >= 0x80 || e.codeset != 0)
            continue; // single-octet elements have their own places; other codesets their own rules
        // An element out of order does not lower the last identifier, so later elements are
        // compared with the highest one so far. With 0x18, 0x04, 0x1C, only 0x04 is reported.
        if (e.identifier < lastInCodeset[0])
            EmitHere(TCheck::ElementOutOfOrder, place,
                     "information element " + ElementText(e.identifier) + " after "
                         + ElementText(uint8_t(lastInCodeset[0])) + " in " + message(),
                     mutableCall);
        else
            lastInCodeset[0] = e.identifier;
        if (wasSeen(e.identifier) && IsSingleOccurrence(e.identifier))
            EmitHere(TCheck::ElementRepeated, place,
                     "information element " + ElementText(e.identifier) + " repeated in " + message(), mutableCall);
        seen[e.identifier >> 6] |= uint64_t(1) << (e.identifier & 63);
    }
    if (cutShort || v.elementsOverflow)
        return; // what is missing may be past the cut

    const bool fromNetwork = v.FromNetwork();
    for (const TMandatoryElement& rule : MandatoryElementsOf(v.messageType)) {
        if (wasSeen(rule.element))
            continue;
        // Rules tied to one sending side or to the first answer or first clearing are skipped
        // outside those cases.
        if ((rule.from == TMandatoryFrom::Network && !fromNetwork) || (rule.from == TMandatoryFrom::User && fromNetwork))
            continue;
        if ((rule.when == TMandatoryWhen::FirstAnswer && !firstAnswer)
            || (rule.when == TMandatoryWhen::FirstClearing && !firstClearing))
            continue;
        std::string text = message() + " without " + ElementText(rule.element);
        if (rule.when == TMandatoryWhen::FirstAnswer)
            text += " in the network's first answer to SETUP";
        else if (rule.when == TMandatoryWhen::FirstClearing)
            text += " as the first clearing message";
        EmitHere(TCheck::MandatoryElementMissing, place, std::move(text), mutableCall);
    }
}
