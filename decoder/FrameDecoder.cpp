/*
 * Decodes one LAPD frame into a decode tree and its named fields, and makes short texts from the
 * same tables. DecodeFrame points the tree's field frame at the octets, then DecodeLayer2 reads
 * address and control and returns the layer-2 header length; the octet after the header chooses
 * the Q.931 or the TEI management decoder. DecodeQ931 reads the header, attaches the message type
 * and call reference, then walks the elements and hands each one's contents to a decoder found by
 * identifier, setting tree->clippedEnd around that call. FrameSummary reuses DecodeLayer2 with a
 * null tree to find the layer-3 part, so a summary never builds a tree. Line texts are made only
 * when the tree is not fields-only.
 */
#include "FrameDecoder.h"

#include "DecoderText.h"
#include "Elements.h"
#include "FieldAttach.h"
#include "ElementDecoders.h"
#include "HexLine.h"

#include <algorithm>
#include <array>

namespace {

// U frames by control octet with the P/F bit cleared.
constexpr TCodeText kUFrameList[] = {
    {0x03, u"UI (unnumbered information)"},
    {0x0F, u"DM (disconnect mode)"},
    {0x43, u"DISC (disconnect)"},
    {0x63, u"UA (unnumbered ack)"},
    {0x6F, u"SABME (set asynchronous balanced mode extended)"},
    {0x87, u"FRMR (frame reject)"},
    {0xAF, u"XID (exchange id)"},
};
// Indexed by the control octet with the P/F bit (0x10) cleared, as FrameType and DecodeLayer2 look
// it up; codes not listed give a null view.
constexpr auto kUFrames = ByCode<256>(kUFrameList);

// S frames by control octet >> 1.
constexpr TCodeText kSFrameList[] = {
    {0, u"RR (receive ready): N(R)=0x"},
    {2, u"RNR (receive not ready): N(R)=0x"},
    {4, u"REJ (reject): N(R)=0x"},
};
// S frames have 01 in the control's low bits, so c >> 1 leaves the supervisory type in bits 1 and
// 2: REJ, control 0x09, gives 0x09 >> 1 = 4.
constexpr auto kSFrames = ByCode<128>(kSFrameList);

// The summary's short names are the lines' first words ("UI", "RR", ...).
template <size_t Size, size_t N>
constexpr std::array<QStringView, Size> FirstWordsByCode(const TCodeText (&entries)[N])
{
    // Each word is a view into the entry's own literal, from its start up to the first space, so
    // no text is copied; an entry without a space gives its whole text.
    std::array<QStringView, Size> words{};
    for (const TCodeText& entry : entries) {
        qsizetype n = 0;
        while (n < entry.text.size() && entry.text[n] != u' ')
            ++n;
        words[entry.code] = QStringView(entry.text.utf16(), n);
    }
    return words;
}
constexpr auto kUFrameShort = FirstWordsByCode<256>(kUFrameList);
constexpr auto kSFrameShort = FirstWordsByCode<128>(kSFrameList);
// Pins the results the summary relies on: "SABME" is 5 characters, "REJ" 3, and an unlisted S
// index stays null, which FrameType returns as is.
static_assert(kUFrameShort[0x6F].size() == 5 && kSFrameShort[2].size() == 3 && kSFrameShort[1].isNull());

// Each message name is stored behind the tree's label, so both the bare
// name and the node text are views of one literal.
constexpr qsizetype kMessageLabel = 14; // "Message type: "
// kMessageLabel must equal the length of the "Message type: " prefix that every entry here and
// kUnknownMessage starts with; MessageTypeName and FrameSummary cut exactly that many characters
// off.
constexpr TCodeText kMessageTypeList[] = {
    {0x01, u"Message type: alerting"},
    {0x02, u"Message type: call proceeding"},
    {0x03, u"Message type: progress"},
    {0x05, u"Message type: setup"},
    {0x07, u"Message type: connect"},
    {0x0D, u"Message type: setup acknowledge"},
    {0x0F, u"Message type: connect acknowledge"},
    {0x20, u"Message type: user information"},
    {0x21, u"Message type: suspend reject"},
    {0x22, u"Message type: resume reject"},
    {0x24, u"Message type: hold"},
    {0x25, u"Message type: suspend"},
    {0x26, u"Message type: resume"},
    {0x28, u"Message type: hold acknowledge"},
    {0x2D, u"Message type: suspend acknowledge"},
    {0x2E, u"Message type: resume acknowledge"},
    {0x30, u"Message type: hold reject"},
    {0x31, u"Message type: retrieve"},
    {0x33, u"Message type: retrieve acknowledge"},
    {0x37, u"Message type: retrieve reject"},
    {0x45, u"Message type: disconnect"},
    {0x46, u"Message type: restart"},
    {0x4D, u"Message type: release"},
    {0x4E, u"Message type: restart acknowledge"},
    {0x5A, u"Message type: release complete"},
    {0x60, u"Message type: segment"},
    {0x62, u"Message type: facility"},
    {0x64, u"Message type: register"},
    {0x6E, u"Message type: notify"},
    {0x75, u"Message type: status enquiry"},
    {0x79, u"Message type: congestion control"},
    {0x7B, u"Message type: information"},
    {0x7D, u"Message type: status"},
};
// Only 128 entries: MessageTypeLine masks the top bit off before indexing.
constexpr auto kMessageTypes = ByCode<128>(kMessageTypeList);
// Starts with the same label, so cutting kMessageLabel characters leaves "unknown".
constexpr QStringView kUnknownMessage = u"Message type: unknown";

// kElementLabel is the length of "IE: ", which every element entry and kUnknownElement start with.
// Each shift code 0x90 to 0x9F has its own entry because ElementLine indexes by the whole
// identifier octet.
constexpr qsizetype kElementLabel = 4; // "IE: "
constexpr TCodeText kElementList[] = {
    {0x00, u"IE: segmented message"},
    {0x04, u"IE: bearer capability"},
    {0x08, u"IE: cause"},
    {0x0C, u"IE: called party number"},
    {0x0D, u"IE: extended facility"},
    {0x10, u"IE: call identity"},
    {0x14, u"IE: call state"},
    {0x18, u"IE: channel"},
    {0x1C, u"IE: facility data"},
    {0x1E, u"IE: progress indicator"},
    {0x20, u"IE: network-specific facilities"},
    {0x27, u"IE: notification indicator"},
    {0x28, u"IE: display"},
    {0x29, u"IE: date/time"},
    {0x2C, u"IE: keypad facility"},
    {0x32, u"IE: information request"},
    {0x34, u"IE: signal"},
    {0x38, u"IE: feature activation"},
    {0x39, u"IE: feature indication"},
    {0x3A, u"IE: service profile identification"},
    {0x3B, u"IE: endpoint identifier"},
    {0x40, u"IE: information rate"},
    {0x42, u"IE: end-to-end transit delay"},
    {0x43, u"IE: transit delay selection and indication"},
    {0x44, u"IE: packet layer binary parameters"},
    {0x45, u"IE: packet layer window size"},
    {0x46, u"IE: packet size"},
    {0x47, u"IE: closed user group"},
    {0x48, u"IE: link layer core parameters"},
    {0x49, u"IE: link layer protocol parameters"},
    {0x4A, u"IE: reverse charge indication"},
    {0x4C, u"IE: connected number"},
    {0x4D, u"IE: connected subaddress"},
    {0x6C, u"IE: calling party number"},
    {0x6D, u"IE: calling party subaddress"},
    {0x70, u"IE: called party number"},
    {0x71, u"IE: called party subaddress"},
    {0x74, u"IE: redirecting number"},
    {0x76, u"IE: redirection number"},
    {0x78, u"IE: transit network selection"},
    {0x79, u"IE: restart indicator"},
    {0x7C, u"IE: low layer compatibility"},
    {0x7D, u"IE: high layer compatibility"},
    {0x7E, u"IE: user-user"},
    {0x7F, u"IE: escape for extension"},
    {0x90, u"IE: shift"}, {0x91, u"IE: shift"}, {0x92, u"IE: shift"}, {0x93, u"IE: shift"},
    {0x94, u"IE: shift"}, {0x95, u"IE: shift"}, {0x96, u"IE: shift"}, {0x97, u"IE: shift"},
    {0x98, u"IE: shift"}, {0x99, u"IE: shift"}, {0x9A, u"IE: shift"}, {0x9B, u"IE: shift"},
    {0x9C, u"IE: shift"}, {0x9D, u"IE: shift"}, {0x9E, u"IE: shift"}, {0x9F, u"IE: shift"},
    {0xA0, u"IE: more data"},
    {0xA1, u"IE: sending complete"},
};
// 256 entries, so any identifier octet, single-octet ones at 0x80 and above included, indexes the
// table directly.
constexpr auto kElements = ByCode<256>(kElementList);
constexpr QStringView kUnknownElement = u"IE: unknown";

QStringView MessageTypeLine(uint8_t messageType)
{
    // The top bit is ignored: a message type of 0x85 shows as setup, like 0x05.
    const QStringView line = kMessageTypes[messageType & 0x7F];
    return line.isNull() ? kUnknownMessage : line;
}

QStringView ElementLine(uint8_t identifier)
{
    const QStringView line = kElements[identifier];
    return line.isNull() ? kUnknownElement : line;
}

// Adapts the low layer compatibility decoder to the TElementDecoder signature; the wideband result
// it also reports is dropped here.
QString DecodeLowLayerCompatibilityText(TDecodeTree* tree, TNodeId parent, const uint8_t* contents,
                                        uint32_t count)
{
    bool wideband = false; // only the CAPI side needs it
    return DecodeLowLayerCompatibility(tree, parent, contents, count, wideband);
}

using TElementDecoder = QString (*)(TDecodeTree*, TNodeId, const uint8_t*, uint32_t);

// Pairs an element identifier with its decoder; one decoder may serve several identifiers, as
// DecodeSubaddress does for 0x4D, 0x6D and 0x71.
struct TElementEntry {
    uint8_t identifier;
    TElementDecoder decoder;
};
constexpr TElementEntry kElementDecoderList[] = {
    {0x04, DecodeBearerCapability},
    {0x08, DecodeCause},
    {0x14, DecodeCallState},
    {0x18, DecodeChannelIdentification},
    {0x1C, DecodeFacility},
    {0x1E, DecodeProgressIndicator},
    {0x27, DecodeNotificationIndicator},
    {0x28, DecodeDisplay},
    {0x29, DecodeDateTime},
    {0x2C, DecodeKeypad},
    {0x4C, DecodeConnectedNumber},
    {0x4D, DecodeSubaddress},
    {0x6C, DecodeCallingPartyNumber},
    {0x6D, DecodeSubaddress},
    {0x70, DecodeCalledPartyNumber},
    {0x71, DecodeSubaddress},
    {0x74, DecodeRedirectingNumber},
    {0x76, DecodeRedirectionNumber},
    {0x7C, DecodeLowLayerCompatibilityText},
    {0x7D, DecodeHighLayerCompatibility},
};
// Spread by identifier into 128 slots, empty slots null, so DecodeElement finds a decoder with one
// index; identifiers of 128 and above never have one.
constexpr auto kElementDecoders = [] {
    std::array<TElementDecoder, 128> table{};
    for (const TElementEntry& entry : kElementDecoderList)
        table[entry.identifier] = entry.decoder;
    return table;
}();

// Short frame-type name: "I" when control bit 0 is clear, an S name when the low bits are 01 and a
// second control octet exists, otherwise the U name with P/F cleared (control 0x7F gives 0x6F,
// "SABME"). An S control in a 3-octet frame falls to the U table and gives null, as do frames
// under 3 octets.
QStringView FrameType(const uint8_t* frame, uint32_t length)
{
    if (length < 3)
        return {};
    const uint8_t c = frame[2];
    if ((c & 1) == 0)
        return u"I";
    if ((c & 3) == 1 && length >= 4)
        return kSFrameShort[c >> 1];
    return kUFrameShort[c & 0xEF];
}

// Octet at position, or 0 past the end.
uint8_t At(const uint8_t* frame, uint32_t length, uint64_t position)
{
    // Position is 64-bit so callers can pass a counter already past the frame; a message type read
    // beyond the end comes back as 0, which has no entry and shows as unknown.
    return position < length ? frame[position] : 0;
}

template <size_t N>
QString Hex2Line(const char16_t (&label)[N], uint32_t value)
{
    // Two hex digits at least after the label, for the one-octet values of the layer-2 and TEI
    // lines.
    return HexText(label, value, 2);
}

// Ids fixed at compile time by FieldKey: a key missing from the table stops the build instead of
// attaching kNoField.
constexpr TFieldId kQ931 = FieldKey("q931");
constexpr TFieldId kDisc = FieldKey("q931.disc");
constexpr TFieldId kMessageType = FieldKey("q931.message_type");
constexpr TFieldId kCallRefLength = FieldKey("q931.call_ref_len");
constexpr TFieldId kCallRefFlag = FieldKey("q931.call_ref_flag");
constexpr TFieldId kCallRef = FieldKey("q931.call_ref");
constexpr TFieldId kElementId = FieldKey("q931.information_element");
constexpr TFieldId kElementLength = FieldKey("q931.information_element_len");

// The call reference as the analysers give it: its octets with the flag
// cleared. The frame holds them with the flag, so one- and two-octet values
// (all that basic and primary rate use) point into a table of every value.
const uint8_t* CallReferenceOctets(const uint8_t* octets, uint32_t n)
{
    static const auto kValues = [] {
        std::array<uint8_t, 2 * 0x8000> values{};
        for (uint32_t v = 0; v < 0x8000; ++v) {
            values[2 * v] = uint8_t(v >> 8);
            values[2 * v + 1] = uint8_t(v);
        }
        return values;
    }();
    if (n == 1)
        return &kValues[2 * (octets[0] & 0x7F) + 1];
    if (n == 2)
        return &kValues[2 * (((octets[0] & 0x7F) << 8) | octets[1])];
    return octets; // longer values keep the flag in their first octet
}

void AttachCallReference(TDecodeTree* tree, TNodeId node, const uint8_t* frame, uint32_t length,
                         const TQ931Header& header)
{
    if (!header.hasCallReference)
        return;
    // at is the call reference's length octet; the value octets start at at + 1.
    const uint8_t* at = frame + header.callReference;
    AttachNumber(tree, node, kCallRefLength, header.callReferenceLength, at);
    // Counts the value octets actually in the frame, those after the length octet: a 6-octet frame
    // with the length octet at 4 and a declared length of 2 has min(2, 6 - 4 - 1) = 1 present.
    const uint32_t present = std::min(header.callReferenceLength, length - header.callReference - 1);
    if (header.callReferenceLength == 0 || present == 0)
        return;
    AttachNumber(tree, node, kCallRefFlag, header.callReferenceFlag, at + 1);
    // data is replaced after MakeField so readers see the flag-cleared octets, and truncated is
    // set from declared against present, since clippedEnd is null outside element decoding.
    TField field = MakeField(*tree, kCallRef, header.callReferenceValue, at + 1, present, true);
    field.data = CallReferenceOctets(at + 1, present);
    field.truncated = present < header.callReferenceLength;
    tree->Attach(node, field);
}

void DecodeQ931(TDecodeTree* tree, const uint8_t* frame, uint32_t length, uint32_t h)
{
    const TNodeId l3 = tree->Add(kTopLevel, u"Layer 3 (Q.931)");
    // The q931 presence field covers every octet from the discriminator to the end of the frame.
    AttachNumber(tree, l3, kQ931, 0, frame + h, length - h);
    AddHexLine(tree, l3, frame + h, length - h);
    tree->Open(l3);

    const TQ931Header header = ReadQ931Header(frame, length, h);
    // The text can name 0x08 outright: DecodeFrame calls this only when frame[h] is 0x08.
    AttachNumber(tree, tree->Add(l3, u"Protocoldiscriminator: 0x08 (Q.931)"), kDisc, frame[h],
                 frame + h);
    const TNodeId type = tree->Add(l3, MessageTypeLine(header.messageType));
    if (header.hasMessageType)
        AttachNumber(tree, type, kMessageType, header.messageType, frame + header.messageTypePosition);
    // The CRV text is built only for a text tree; a fields-only tree gets l3 back and the call
    // reference fields go there.
    const TNodeId crv = AddMadeLine(tree, l3, [&] {
        QString line = StaticText(u"CRV: ");
        line.reserve(16);
        AppendDecimal(line, header.callReferenceValue);
        return line;
    });
    AttachCallReference(tree, crv, frame, length, header);
    // Skipping the element walk is the saving a header-only selection exists for; the header
    // fields above are already attached.
    if (tree->fieldsOnly && tree->selection && tree->selection->HeaderOnly())
        return; // none of the fields wanted comes from an element

    TElementIterator elements(frame, length, header.elements);
    TElement e;
    while (elements.Next(e)) {
        const TNodeId element = tree->Add(l3, ElementLine(e.identifier));
        AttachNumber(tree, element, kElementId, e.identifier, frame + e.position);
        // Single-octet elements have no length or contents to attach or decode.
        if (e.singleOctet)
            continue; // no length, no contents
        if (e.hasLength)
            AttachNumber(tree, element, kElementLength, e.declared, frame + e.position + 1);
        // clippedEnd is set only for an element cut by the end of the frame, so FillField marks as
        // truncated just the values ending exactly there; it is cleared after each element so
        // nothing later is marked.
        tree->clippedEnd = e.truncated ? e.contents + e.count : nullptr;
        DecodeElement(tree, element, e.identifier, e.contents, e.count);
        tree->clippedEnd = nullptr;
    }
}

constexpr TFieldId kTei = FieldKey("tei");

void DecodeTeiManagement(TDecodeTree* tree, const uint8_t* frame, uint32_t length, uint32_t h)
{
    // Octet layout after the layer-2 header: entity at h, reference in the next two octets (high
    // first), message type, then an octet holding the action in its upper seven bits and the
    // extend bit in bit 0. p is 64-bit so p + 3 cannot wrap.
    const TNodeId t = tree->Add(kTopLevel, u"TEI Management");
    AttachNumber(tree, t, kTei, 0, frame + h, length - h);
    AddHexLine(tree, t, frame + h, length - h);
    tree->Open(t);

    // A truncated message shows the fields it holds, nothing invented.
    const uint64_t p = uint64_t(h) + 1;
    AttachNumber(tree, AddMadeLine(tree, t, [&] { return Hex2Line(u"TEI Management: 0x", frame[h]); }),
                 FieldKey("tei.entity"), frame[h], frame + h);
    // Each later value is attached only when its last octet is in the frame: with h = 3, p = 4, a
    // 7-octet frame keeps reference (5 < 7) and message type (6 < 7) but not the action (7 < 7
    // fails).
    if (p + 1 < length)
        AttachNumber(tree,
                     AddMadeLine(tree, t,
                                 [&] {
                                     return HexText(u"Reference number: 0x", uint32_t(frame[p]) * 256 + frame[p + 1],
                                                    4);
                                 }),
                     FieldKey("tei.reference"), uint32_t(frame[p]) * 256 + frame[p + 1], frame + p, 2);
    if (p + 2 < length)
        AttachNumber(tree, AddMadeLine(tree, t, [&] { return Hex2Line(u"Message type: 0x", frame[p + 2]); }),
                     FieldKey("tei.msg"), frame[p + 2], frame + p + 2);
    if (p + 3 < length) {
        const TNodeId action
            = AddMadeLine(tree, t, [&] { return Hex2Line(u"Action indicator: 0x", frame[p + 3] >> 1); });
        AttachNumber(tree, action, FieldKey("tei.action"), frame[p + 3] >> 1, frame + p + 3);
        AttachNumber(tree, action, FieldKey("tei.extend"), frame[p + 3] & 1, frame + p + 3);
    }
}

} // namespace

uint32_t DecodeLayer2(TDecodeTree* tree, const uint8_t* frame, uint32_t length)
{
    // With a null tree only the header length is worked out, which is how FrameSummary uses this
    // function.
    const TNodeId l2 = tree ? tree->Add(kTopLevel, u"Layer 2 (Q.921)") : kTopLevel;
    if (tree && length > 0)
        AttachNumber(tree, l2, FieldKey("lapd"), 0, frame, std::min(length, 4u));
    // Under 3 octets there is no control field and 0 is returned, which DecodeFrame and
    // FrameSummary read as no layer 3; a 2-octet frame still gets its address field.
    if (length < 3) {
        if (length == 2)
            AttachNumber(tree, l2, FieldKey("lapd.address"), uint32_t(frame[0]) << 8 | frame[1], frame, 2);
        return 0;
    }
    const uint8_t c = frame[2];
    const uint32_t h = ((c & 3) == 3 || length < 4) ? 3 : 4;
    if (!tree)
        return h;

    AddHexLine(tree, l2, frame, h);
    // The address as one 16-bit value, first octet high. Below, C/R is bit 1 of that octet, the
    // SAPI its upper six bits, and the TEI the upper seven bits of the second.
    AttachNumber(tree, l2, FieldKey("lapd.address"), uint32_t(frame[0]) << 8 | frame[1], frame, 2);
    AttachNumber(tree, l2, FieldKey("lapd.ea1"), frame[0] & 1, frame);
    AttachNumber(tree, l2, FieldKey("lapd.ea2"), frame[1] & 1, frame + 1);
    // Two-octet control fields are read low octet first, as the analysers do.
    AttachNumber(tree, l2, FieldKey("lapd.control"), h == 4 ? c | uint32_t(frame[3]) << 8 : c, frame + 2, h - 2);
    const uint32_t cr = (frame[0] >> 1) & 1;
    AttachNumber(tree, AddMadeLine(tree, l2, [&] { return Hex2Line(u"Command/Response: 0x", cr); }),
                 FieldKey("lapd.cr"), cr, frame);
    AttachNumber(tree, AddMadeLine(tree, l2, [&] { return Hex2Line(u"SAPI: 0x", frame[0] >> 2); }),
                 FieldKey("lapd.sapi"), frame[0] >> 2, frame);
    AttachNumber(tree, AddMadeLine(tree, l2, [&] { return Hex2Line(u"TEI: 0x", frame[1] >> 1); }),
                 FieldKey("lapd.tei"), frame[1] >> 1, frame + 1);

    // The P/F bit is a poll in a command and a final in a response. I frames
    // and most U frames are one or the other by their type; for the rest the
    // frame is taken as the user side's (C/R 1: response), as the direction
    // is not in the frame.
    const auto attachPf = [&](TNodeId node, uint32_t bit, const uint8_t* at, bool response) {
        // The bit goes both under the combined p_f key and under p or f, so a filter on either
        // name finds it.
        AttachNumber(tree, node, FieldKey("lapd.control.p_f"), bit, at);
        AttachNumber(tree, node, response ? FieldKey("lapd.control.f") : FieldKey("lapd.control.p"), bit, at);
    };
    if ((c & 1) == 0) {
        // An I frame cut after its control octet has no N(R) to show.
        const TNodeId node = AddMadeLine(tree, l2, [&] {
            QString line = HexText(u"I (information): N(S)=0x", c >> 1, 2);
            if (h == 4) {
                line.append(u", N(R)=0x");
                AppendHex(line, frame[3] >> 1, 2);
            }
            return line;
        });
        AttachNumber(tree, node, FieldKey("lapd.control.ftype"), 0, frame + 2);
        AttachNumber(tree, node, FieldKey("lapd.control.n_s"), c >> 1, frame + 2);
        if (h == 4) {
            AttachNumber(tree, node, FieldKey("lapd.control.n_r"), frame[3] >> 1, frame + 3);
            attachPf(node, frame[3] & 1, frame + 3, false);
        }
    } else if (h == 4) {
        // An S code with no name keeps its fields on the layer-2 node; the supervisory type is (c
        // >> 2) & 3, and P/F is read as final only when C/R is 1.
        const QStringView label = kSFrames[c >> 1];
        TNodeId node = l2;
        if (!label.isNull())
            node = AddMadeLine(tree, l2, [&] { return HexText(label, frame[3] >> 1, 2); });
        AttachNumber(tree, node, FieldKey("lapd.control.ftype"), 1, frame + 2);
        AttachNumber(tree, node, FieldKey("lapd.control.s_ftype"), (c >> 2) & 3, frame + 2);
        AttachNumber(tree, node, FieldKey("lapd.control.n_r"), frame[3] >> 1, frame + 3);
        attachPf(node, frame[3] & 1, frame + 3, cr != 0);
    } else {
        // A null U-table entry makes AddFieldLine attach to l2. Frame type is c & 3, which is 1
        // for an S control in a frame cut to 3 octets and 3 for a real U frame.
        const TNodeId node = AddFieldLine(tree, l2, kUFrames[c & 0xEF], FieldKey("lapd.control.ftype"), c & 3,
                                          frame + 2);
        if ((c & 3) == 3) {
            // Modifier bits are the control with P/F and the type bits removed, shifted down:
            // SABME 0x6F gives 0x6C >> 2 = 0x1B.
            AttachNumber(tree, node, FieldKey("lapd.control.u_modifier"), (c & 0xEC) >> 2, frame + 2);
            const uint8_t u = c & 0xEF;
            const bool command = u == 0x03 || u == 0x43 || u == 0x6F;  // UI, DISC, SABME
            const bool response = u == 0x0F || u == 0x63 || u == 0x87; // DM, UA, FRMR
            // P/F is bit 4. DM, UA and FRMR always give final, UI, DISC and SABME poll; any other
            // U frame goes by C/R.
            attachPf(node, (c >> 4) & 1, frame + 2, response || (!command && cr != 0));
        }
    }
    return h;
}

QString FrameTypeName(const uint8_t* frame, uint32_t length)
{
    return StaticText(FrameType(frame, length));
}

// Reads the length octet, then that many octets, each with its top bit cleared, stopping at the
// end of the frame; position ends on the octet after them, the message type. {0x02, 0x80, 0x05}
// gives 5.
uint32_t CallReference(const uint8_t* frame, uint32_t length, uint32_t& position)
{
    if (position >= length)
        return 0;
    uint32_t n = frame[position++];
    uint32_t value = 0;
    while (n > 0 && position < length) {
        value = (value << 8) | (frame[position++] & 0x7F);
        --n;
    }
    return value;
}

QString MessageTypeName(uint8_t messageType)
{
    // Cutting the label leaves the bare name, "unknown" for types not listed.
    return StaticText(MessageTypeLine(messageType).mid(kMessageLabel));
}

QString InformationElementName(uint8_t identifier)
{
    return StaticText(ElementLine(identifier).mid(kElementLabel));
}

QString FrameSummary(const uint8_t* frame, uint32_t length, bool layer2)
{
    // Put together on the stack and allocated once: the trace and the
    // command line make one summary per frame. The longest is a frame type,
    // two 8-digit values and the longest message name.
    char16_t buffer[64];
    // The longest result, a frame type, two values and the longest message name, fits in these 64
    // characters.
    char16_t* end = buffer;
    const auto put = [&end](QStringView text) { end = std::copy(text.utf16(), text.utf16() + text.size(), end); };
    // HexDigitsBefore writes backwards from the end of digits and returns where it stopped, so the
    // view spans just the digits, at least two.
    const auto putValue = [&](uint32_t value) {
        char16_t digits[8];
        put(u"(");
        put(QStringView(HexDigitsBefore(digits + 8, value, 2), digits + 8));
        put(u")");
    };
    uint32_t v = 0;
    if (layer2) {
        put(FrameType(frame, length));
        v = length >= 2 ? frame[1] >> 1 : 0; // no TEI octet: show 0
    }
    // h is 0 for a frame under 3 octets, so d stays 0 and only the layer-2 part or a bare value is
    // shown.
    const uint32_t h = DecodeLayer2(nullptr, frame, length);
    const uint8_t d = (h > 1 && h < length) ? frame[h] : 0;
    if (d == 0x08 || d == 0x0F) {
        if (layer2) { // the frame type's TEI, then the layer-3 part
            putValue(v);
            put(u", ");
        }
        if (d == 0x08) {
            uint32_t p = h + 1;
            v = CallReference(frame, length, p);
            put(MessageTypeLine(At(frame, length, p)).mid(kMessageLabel));
        } else {
            put(u"TEI management");
        }
    }
    // Last value: the call reference for Q.931, else the TEI when layer 2 is shown, else 0.
    putValue(v);
    return QString(reinterpret_cast<const QChar*>(buffer), end - buffer);
}

void DecodeFrame(TDecodeTree* tree, const uint8_t* frame, uint32_t length)
{
    if (!tree)
        return;
    // The field frame and clippedEnd are reset before any field is attached: FillField measures
    // offsets from fieldFrame, and a stale clippedEnd would mark values truncated.
    tree->Clear();
    tree->fieldFrame = frame;
    tree->fieldFrameLength = length;
    tree->clippedEnd = nullptr;
    const uint32_t h = DecodeLayer2(tree, frame, length);
    // h of 0 or 1 means no usable layer-2 header, and h equal to length means no octet is left to
    // name a layer-3 protocol.
    if (h <= 1 || h >= length)
        return;
    if (frame[h] == 0x08)
        DecodeQ931(tree, frame, length, h);
    else if (frame[h] == 0x0F)
        DecodeTeiManagement(tree, frame, length, h);
}

QString DecodeElement(TDecodeTree* tree, TNodeId parent, uint8_t identifier, const uint8_t* contents,
                      uint32_t count)
{
    // Identifiers without a decoder, 128 and above included, get only a hex line of their contents
    // and an empty text.
    const TElementDecoder decoder = identifier < kElementDecoders.size() ? kElementDecoders[identifier] : nullptr;
    if (decoder)
        return decoder(tree, parent, contents, count);
    AddHexLine(tree, parent, contents, count);
    return {};
}
