/*
 * Reads a decoded frame's fields into a small fixed-size view of what the analysis needs. That
 * covers the LAPD address and control, TEI management, the Q.931 call reference and message type,
 * the information elements with their codesets, and the first cause and first call state. A
 * compile-time table gives each field id a role, so ReadFrameView makes one pass with one look-up
 * per field. FrameViewFields lists the ids of the same keys as a field selection.
 */
#include "FrameView.h"

#include "FieldTable.h"

#include <array>
#include <utility>
#include <vector>

namespace {

// What each field is to the view: one look-up per field instead of a
// comparison per key.
enum TRole : uint8_t {
    // Listed first, so zero-filled role slots mean a field the view ignores.
    kOther,
    kAddress,
    kControl,
    kSendNumber,
    kReceiveNumber,
    kTei,
    kTeiMessage,
    kTeiAction,
    kQ931,
    kCallRefLength,
    kCallRefFlag,
    kCallRef,
    kMessageType,
    kElement,
    kElementLength,
    kCause,
    kCallState,
};

constexpr std::pair<std::string_view, TRole> kRoleKeys[] = {
    {"lapd.address", kAddress},
    {"lapd.control", kControl},
    {"lapd.control.n_s", kSendNumber},
    {"lapd.control.n_r", kReceiveNumber},
    {"tei", kTei},
    {"tei.msg", kTeiMessage},
    {"tei.action", kTeiAction},
    {"q931", kQ931},
    {"q931.call_ref_len", kCallRefLength},
    {"q931.call_ref_flag", kCallRefFlag},
    {"q931.call_ref", kCallRef},
    {"q931.message_type", kMessageType},
    {"q931.information_element", kElement},
    {"q931.information_element_len", kElementLength},
    {"q931.cause_value", kCause},
    {"q931.call_state", kCallState},
};

// Indexed like fieldtable::kFields, which the switch treats as field ids. A key that no field has
// leaves no mark, and every unmatched slot keeps kOther.
constexpr auto kRoles = [] {
    std::array<TRole, std::size(fieldtable::kFields)> roles{};
    for (const auto& [key, role] : kRoleKeys)
        for (size_t i = 0; i < roles.size(); ++i)
            if (fieldtable::kFields[i].key == key)
                roles[i] = role;
    return roles;
}();

} // namespace

const TFieldSelection& FrameViewFields()
{
    // Built once on first use, with the ids in the order of kRoleKeys.
    static const TFieldSelection selection = [] {
        std::vector<TFieldId> ids;
        for (const auto& [key, role] : kRoleKeys)
            ids.push_back(FieldIdOf(key));
        return TFieldSelection(ids);
    }();
    return selection;
}

bool TFrameView::HasElement(uint8_t identifier) const
{
    // Only codeset 0 counts, so the same identifier met after a shift into another codeset does
    // not match.
    for (uint32_t i = 0; i < elementCount; ++i)
        if (elements[i].identifier == identifier && elements[i].codeset == 0)
            return true;
    return false;
}

void ReadFrameView(const TFrameFields& fields, TFrameView& view)
{
    // Only the presence flags and counters are reset. Values such as sapi, control or messageType
    // keep whatever an earlier frame set, so readers must go by the flags.
    view.hasAddress = false;
    view.kind = TFrameKind::None;
    view.hasReceiveNumber = false;
    view.teiManagement = view.hasTeiMessage = false;
    view.q931 = view.hasCallReference = view.hasMessageType = false;
    view.callReferenceLength = view.callReference = 0;
    view.callReferenceFlag = false;
    view.elementCount = 0;
    view.elementsOverflow = false;
    view.hasCause = view.hasCallState = false;

    uint8_t lockedCodeset = 0;
    int shiftedOnce = -1; // a non-locking shift's codeset for the next element
    TElementSeen* last = nullptr;
    uint32_t lastOffset = 0;
    for (const TField& f : fields.All()) {
        switch (f.id < kRoles.size() ? kRoles[f.id] : kOther) {
        case kOther:
            break;
        case kElement: {
            const uint8_t identifier = uint8_t(f.number);
            TElementSeen seen;
            seen.identifier = identifier;
            seen.codeset = shiftedOnce >= 0 ? uint8_t(shiftedOnce) : lockedCodeset;
            shiftedOnce = -1;
            // A shift element changes the codeset of the elements after it, not its own. With bit
            // 0x08 set, only the next element takes the low three bits; otherwise the new codeset
            // locks. For example, 0x96 locks codeset 6, while 0x9E shifts just the next element.
            if ((identifier & 0xF0) == 0x90) {
                if (identifier & 0x08)
                    shiftedOnce = identifier & 7;
                else
                    lockedCodeset = identifier & 7;
            }
            // A variable-length element holds a length octet; without the
            // field for it, the frame ended first.
            seen.truncated = identifier < 0x80;
            // Cleared first, so length, cause and call-state fields that follow an element which
            // did not fit attach to nothing.
            last = nullptr;
            if (view.elementCount < TFrameView::kMaxElements) {
                last = &view.elements[view.elementCount++];
                *last = seen;
                lastOffset = f.offset;
            } else {
                view.elementsOverflow = true;
            }
            break;
        }
        case kElementLength:
            // Only a length octet directly after its identifier belongs to that element. The
            // element counts as cut short when its contents would end past the frame: a length at
            // offset 10 with value 5 needs 16 octets, so a 15-octet frame truncates it.
            if (last && f.offset == lastOffset + 1)
                last->truncated = uint64_t(f.offset) + 1 + f.number > fields.frameLength;
            break;
        case kAddress:
            view.hasAddress = true;
            // Address 0x0201 gives SAPI 0, C/R 1 and TEI 0, while 0x00FF gives TEI 127.
            view.sapi = uint8_t(f.number >> 10);
            view.commandResponse = (f.number >> 9) & 1;
            view.tei = uint8_t((f.number >> 1) & 0x7F);
            break;
        case kControl: {
            const uint8_t c = uint8_t(f.number);
            view.control = c;
            view.kind = (c & 1) == 0 ? TFrameKind::I : (c & 3) == 1 ? TFrameKind::S : TFrameKind::U;
            break;
        }
        case kSendNumber:
            view.sendNumber = uint8_t(f.number);
            break;
        case kReceiveNumber:
            view.hasReceiveNumber = true;
            view.receiveNumber = uint8_t(f.number);
            break;
        case kQ931:
            view.q931 = true;
            view.informationOffset = f.offset;
            break;
        case kCallRefLength:
            view.hasCallReference = true;
            view.callReferenceLength = uint32_t(f.number);
            break;
        case kCallRefFlag:
            view.callReferenceFlag = f.number != 0;
            break;
        case kCallRef:
            view.callReference = uint32_t(f.number);
            break;
        case kMessageType:
            view.hasMessageType = true;
            view.messageType = uint8_t(f.number);
            break;
        case kCause:
            // Only the first cause inside a recorded codeset-0 element is kept; the call state
            // below follows the same rule.
            if (!view.hasCause && last && last->codeset == 0) {
                view.hasCause = true;
                view.cause = uint8_t(f.number);
            }
            break;
        case kCallState:
            if (!view.hasCallState && last && last->codeset == 0) {
                view.hasCallState = true;
                view.callState = uint8_t(f.number);
            }
            break;
        case kTei:
            view.teiManagement = true;
            break;
        case kTeiMessage:
            view.hasTeiMessage = true;
            view.teiMessage = uint8_t(f.number);
            break;
        case kTeiAction:
            view.teiAction = uint8_t(f.number);
            break;
        }
    }
}
