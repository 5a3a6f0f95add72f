#include "FrameView.h"

#include "FieldTable.h"

namespace {

constexpr TFieldId kAddress = FieldKey("lapd.address");
constexpr TFieldId kControl = FieldKey("lapd.control");
constexpr TFieldId kSendNumber = FieldKey("lapd.control.n_s");
constexpr TFieldId kReceiveNumber = FieldKey("lapd.control.n_r");
constexpr TFieldId kTei = FieldKey("tei");
constexpr TFieldId kTeiMessage = FieldKey("tei.msg");
constexpr TFieldId kTeiAction = FieldKey("tei.action");
constexpr TFieldId kQ931 = FieldKey("q931");
constexpr TFieldId kCallRefLength = FieldKey("q931.call_ref_len");
constexpr TFieldId kCallRefFlag = FieldKey("q931.call_ref_flag");
constexpr TFieldId kCallRef = FieldKey("q931.call_ref");
constexpr TFieldId kMessageType = FieldKey("q931.message_type");
constexpr TFieldId kElement = FieldKey("q931.information_element");
constexpr TFieldId kElementLength = FieldKey("q931.information_element_len");
constexpr TFieldId kCause = FieldKey("q931.cause_value");
constexpr TFieldId kCallState = FieldKey("q931.call_state");

} // namespace

bool TFrameView::HasElement(uint8_t identifier) const
{
    for (uint32_t i = 0; i < elementCount; ++i)
        if (elements[i].identifier == identifier && elements[i].codeset == 0)
            return true;
    return false;
}

void ReadFrameView(const TFrameFields& fields, TFrameView& view)
{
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
        const TFieldId id = f.id;
        if (id == kElement) {
            const uint8_t identifier = uint8_t(f.number);
            TElementSeen seen;
            seen.identifier = identifier;
            seen.codeset = shiftedOnce >= 0 ? uint8_t(shiftedOnce) : lockedCodeset;
            shiftedOnce = -1;
            if ((identifier & 0xF0) == 0x90) {
                if (identifier & 0x08)
                    shiftedOnce = identifier & 7;
                else
                    lockedCodeset = identifier & 7;
            }
            // A variable-length element holds a length octet; without the
            // field for it, the frame ended first.
            seen.truncated = identifier < 0x80;
            last = nullptr;
            if (view.elementCount < TFrameView::kMaxElements) {
                last = &view.elements[view.elementCount++];
                *last = seen;
                lastOffset = f.offset;
            } else {
                view.elementsOverflow = true;
            }
        } else if (id == kElementLength) {
            if (last && f.offset == lastOffset + 1)
                last->truncated = uint64_t(f.offset) + 1 + f.number > fields.frameLength;
        } else if (id == kAddress) {
            view.hasAddress = true;
            view.sapi = uint8_t(f.number >> 10);
            view.commandResponse = (f.number >> 9) & 1;
            view.tei = uint8_t((f.number >> 1) & 0x7F);
        } else if (id == kControl) {
            const uint8_t c = uint8_t(f.number);
            view.control = c;
            view.kind = (c & 1) == 0 ? TFrameKind::I : (c & 3) == 1 ? TFrameKind::S : TFrameKind::U;
        } else if (id == kSendNumber) {
            view.sendNumber = uint8_t(f.number);
        } else if (id == kReceiveNumber) {
            view.hasReceiveNumber = true;
            view.receiveNumber = uint8_t(f.number);
        } else if (id == kQ931) {
            view.q931 = true;
            view.informationOffset = f.offset;
        } else if (id == kCallRefLength) {
            view.hasCallReference = true;
            view.callReferenceLength = uint32_t(f.number);
        } else if (id == kCallRefFlag) {
            view.callReferenceFlag = f.number != 0;
        } else if (id == kCallRef) {
            view.callReference = uint32_t(f.number);
        } else if (id == kMessageType) {
            view.hasMessageType = true;
            view.messageType = uint8_t(f.number);
        } else if (id == kCause) {
            if (!view.hasCause && last && last->codeset == 0) {
                view.hasCause = true;
                view.cause = uint8_t(f.number);
            }
        } else if (id == kCallState) {
            if (!view.hasCallState && last && last->codeset == 0) {
                view.hasCallState = true;
                view.callState = uint8_t(f.number);
            }
        } else if (id == kTei) {
            view.teiManagement = true;
        } else if (id == kTeiMessage) {
            view.hasTeiMessage = true;
            view.teiMessage = uint8_t(f.number);
        } else if (id == kTeiAction) {
            view.teiAction = uint8_t(f.number);
        }
    }
}
