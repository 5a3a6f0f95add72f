/*
 * Decodes a Q.932 facility element: the protocol profile and, for the remote operations profile,
 * one BER-coded component. DecodeFacility hands the octets after the profile to DecodeComponent,
 * which picks a decoder from kComponentKinds by the component's tag. Only invoke returns a
 * summary, the recorded charging units of AOC-D or AOC-E. Each decoder keeps a position that the
 * BER readers advance, so the reads must follow the encoded order. A null tree skips the texts and
 * fields but still walks the octets to reach that result.
 */
#include "Facility.h"

#include "DecoderText.h"
#include "FieldAttach.h"
#include "FacilityBer.h"
#include "FacilityCharging.h"
#include "FacilityTables.h"
#include "HexLine.h"

#include <array>

namespace {

// Fixed texts are handed to the tree without a copy, and not at all without one.
TNodeId AddNode(TDecodeTree* tree, TNodeId parent, QStringView text)
{
    // Without a tree the returned id only reaches later calls that get the same null tree.
    return tree ? tree->Add(parent, text) : kTopLevel;
}

struct TProfile {
    uint8_t value;
    QStringView text;
};

// Protocol profile (low five bits of the first contents octet).
constexpr TProfile kProfiles[] = {
    {0x11, u"remote operations protocol (ROS)"},
    {0x12, u"CMIP protocol"},
    {0x13, u"ACSE protocol"},
};
// Only this profile's contents are decoded further; CMIP and ACSE stop after their profile line.
constexpr uint8_t kRoseProfile = 0x11;

using TComponentDecoder = QString (*)(TDecodeTree*, TNodeId, const uint8_t*, uint32_t);

struct TComponentKind {
    QStringView text;
    TComponentDecoder decode;
};

// Fits a decoder that returns nothing to the TComponentDecoder signature so all four kinds share
// one table; its result is always empty.
template <void (*Decode)(TDecodeTree*, TNodeId, const uint8_t*, uint32_t)>
QString WithoutSummary(TDecodeTree* tree, TNodeId parent, const uint8_t* data, uint32_t count)
{
    Decode(tree, parent, data, count);
    return {};
}

// Indexed by the component's tag number; 0 and anything above 4 are no component.
constexpr std::array<TComponentKind, 5> kComponentKinds = {{
    {{}, nullptr},
    {u"invoke", DecodeInvoke},
    {u"returnResult", WithoutSummary<DecodeReturnResult>},
    {u"returnError", WithoutSummary<DecodeReturnError>},
    {u"reject", WithoutSummary<DecodeReject>},
}};

// Local operation values whose argument is handed to a charging decoder in DecodeInvoke.
constexpr uint32_t kAocDChargingUnit = 34;
constexpr uint32_t kAocEChargingUnit = 36;

// The INTEGER at start as a field: its contents octets and value.
TField IntegerField(const TDecodeTree& tree, TFieldId key, const uint8_t* data, uint32_t count, uint32_t start,
                    uint64_t value)
{
    // start is the tag octet and the length follows it, so the field covers the contents octets
    // only, not the tag or the length.
    uint32_t p = start + 1;
    const uint32_t length = ReadLength(data, count, p);
    return MakeField(tree, key, value, data + p, length, false);
}

// An INTEGER's contents as the signed value they encode.
int64_t SignedInteger(const uint8_t* at, uint32_t length, uint32_t unsignedValue)
{
    // Contents of 0 or more than 8 octets are not sign-extended; the unsigned value is
    // reinterpreted as 32-bit signed instead. Example: FF 7F gives int8_t(0xFF) = -1, then -1 *
    // 256 + 0x7F = -129.
    if (length == 0 || length > 8)
        return int32_t(unsignedValue);
    int64_t value = int8_t(at[0]);
    for (uint32_t i = 1; i < length; ++i)
        value = value * 256 + at[i];
    return value;
}

// "localValue: 0x0022 (AOCDChargingUnit)" or "globalValue: <arcs>" for the
// operation or error value at the position; nothing for any other element.
// Returns true with value set for a local value.
bool AddOperationValue(TDecodeTree* tree, TNodeId parent, const uint8_t* data, uint32_t count,
                       uint32_t& position, QString (*name)(uint32_t), uint32_t& value, TFieldId key)
{
    const uint32_t start = position;
    // Universal tag 2 is INTEGER and tag 6 is OBJECT IDENTIFIER.
    switch (PeekBerTag(data, count, position)) {
    case 2: {
        value = ReadInteger(data, count, position);
        // Without a tree the value is still read and returned, because DecodeInvoke needs it to
        // choose a charging decoder.
        if (!tree)
            return true;
        const TNodeId node = AddMadeLine(
            tree, parent, [&] { return QStringLiteral("localValue: ") + FacilityHex(value) + name(value); });
        // Two fields come from the same octets: key with the unsigned value, then q932.ros.local
        // with the signed one; only the id and the number are changed between them.
        TField field = IntegerField(*tree, key, data, count, start, value);
        tree->Attach(node, field);
        // The analysers' local value: the INTEGER as signed.
        uint32_t p = start + 1;
        const uint32_t length = ReadLength(data, count, p);
        field.id = FieldKey("q932.ros.local");
        field.number = uint64_t(SignedInteger(data + p, length, value));
        tree->Attach(node, field);
        return true;
    }
    case 6: {
        // Without lines the identifier is skipped by its length, so position ends where
        // ObjectIdentifierText would leave it.
        if (!LinesWanted(tree)) {
            // Past the identifier as the text would go, without making it.
            ReadBerTag(data, count, position);
            const uint32_t length = ReadLength(data, count, position);
            AttachOctets(tree, parent, FieldKey("q932.ros.global_oid"), data + position, length);
            position += length;
            return false;
        }
        // ObjectIdentifierText advances position, so the length is read again from start to give
        // the field the contents octets only.
        const QString arcs = ObjectIdentifierText(data, count, position);
        uint32_t p = start + 1;
        const uint32_t length = ReadLength(data, count, p);
        AttachOctets(tree, tree->Add(parent, QStringLiteral("globalValue: ") + arcs),
                     FieldKey("q932.ros.global_oid"), data + p, length);
        // A global value reports false, so only local values can select a charging decoder.
        return false;
    }
    default:
        // Any other tag leaves position unchanged, so the caller's next read starts at the same
        // octet.
        return false;
    }
}

// "invokeId: 0x0005" for the INTEGER at the position.
void AddInvokeId(TDecodeTree* tree, TNodeId parent, const uint8_t* data, uint32_t count, uint32_t& position,
                 const char16_t* label = u"invokeId: ")
{
    const uint32_t start = position;
    // Position is advanced even without a tree, keeping the later reads aligned.
    const uint32_t invokeId = ReadInteger(data, count, position);
    if (!tree)
        return;
    const TNodeId node = AddMadeLine(tree, parent, [&] { return QString::fromUtf16(label) + FacilityHex(invokeId); });
    // The line shows whatever ReadInteger gave, but fields are attached only when the element is
    // tagged INTEGER.
    if (PeekBerTag(data, count, start) != 2)
        return;
    TField field = IntegerField(*tree, FieldKey("q932.ros.invoke_id"), data, count, start, invokeId);
    tree->Attach(node, field);
    uint32_t p = start + 1;
    const uint32_t length = ReadLength(data, count, p);
    field.id = FieldKey("q932.ros.present"); // the analysers' name: signed
    field.number = uint64_t(SignedInteger(data + p, length, invokeId));
    tree->Attach(node, field);
}

// The octets behind the position, undecoded, under a node named label.
void AddRest(TDecodeTree* tree, TNodeId parent, QStringView label, const uint8_t* data, uint32_t count,
             uint32_t position)
{
    // No tree, or nothing left after position: no node is added.
    if (!tree || position >= count)
        return;
    AddHexLine(tree, AddNode(tree, parent, label), data + position, count - position);
}

} // namespace

QString DecodeFacility(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count)
{
    // A null contents is treated as empty, so no octet is read.
    if (!contents)
        count = 0;
    AddHexLine(tree, parent, contents, count);
    if (count == 0)
        return {};
    // Example: a first octet of 0x91 gives 0x91 & 0x1F = 0x11, the ROS profile.
    const uint8_t profile = contents[0] & 0x1F;
    QStringView text = u"unknown";
    for (const TProfile& p : kProfiles)
        if (p.value == profile)
            text = p.text;
    // An unlisted profile shows "unknown" but still carries its number in q932.pp.
    const TNodeId node = AddNode(tree, parent, text);
    AttachNumber(tree, node, FieldKey("q932.pp"), profile, contents);
    if (profile != kRoseProfile)
        return {};
    return DecodeComponent(tree, node, contents + 1, count - 1);
}

QString DecodeComponent(TDecodeTree* tree, TNodeId parent, const uint8_t* data, uint32_t count)
{
    AddHexLine(tree, parent, data, count);
    if (count == 0)
        return {};
    uint32_t position = 0;
    const uint8_t tag = ReadBerTag(data, count, position);
    // Tag 0 and tags of 5 and above have no decoder: no node is added and the result is empty.
    if (tag == 0 || tag >= kComponentKinds.size())
        return {};
    const TComponentKind& kind = kComponentKinds[tag];
    const TNodeId node = AddNode(tree, parent, kind.text);
    AttachNumber(tree, node, FieldKey("q932.ros.ROS"), tag, data);
    // The kind's decoder gets the contents only, which start after the tag and the length octets.
    const uint32_t length = ReadLength(data, count, position);
    return kind.decode(tree, node, data + position, length);
}

QString DecodeInvoke(TDecodeTree* tree, TNodeId parent, const uint8_t* data, uint32_t count)
{
    AddHexLine(tree, parent, data, count);
    if (count == 0)
        return {};
    uint32_t position = 0;
    // Without a tree only the charging units matter: skip building texts.
    AddInvokeId(tree, parent, data, count, position, u"invokeIdentifier: ");

    // Context tag number 0 right after the invoke id is the optional linked id; its contents are
    // read as a big-endian number.
    if (position < count && BerTagNumber(data[position]) == 0) { // [0] linkedId
        ++position;
        const uint32_t length = ReadLength(data, count, position);
        const uint8_t* at = data + position;
        uint32_t linkedId = 0;
        // The read also stops at count. Example: contents 01 02 give 0x0102.
        for (uint32_t i = 0; i < length && position < count; ++i)
            linkedId = (linkedId << 8) | data[position++];
        if (tree) {
            const TNodeId node = AddMadeLine(
                tree, parent, [&] { return QStringLiteral("linkedIdentifier: ") + FacilityHex(linkedId); });
            AttachNumber(tree, node, FieldKey("q932.ros.linked_id"), linkedId, at, length);
            AttachNumber(tree, node, FieldKey("q932.ros.present"), uint64_t(SignedInteger(at, length, linkedId)),
                         at, length);
        }
    }

    uint32_t operation = 0;
    const bool local = AddOperationValue(tree, parent, data, count, position, OperationName, operation,
                                         FieldKey("q932.ros.operation"));

    // With no octets after the operation value there is no argument node.
    if (position >= count)
        return {};
    const TNodeId argument = AddNode(tree, parent, u"argument");
    const uint8_t* rest = data + position;
    const uint32_t restCount = count - position;
    // Only a local value equal to one of the two charging operations reaches a charging decoder,
    // whose result becomes the summary; any other argument is shown as hex.
    if (local && operation == kAocDChargingUnit)
        return DecodeAocDUnits(tree, argument, rest, restCount);
    if (local && operation == kAocEChargingUnit)
        return DecodeAocEUnits(tree, argument, rest, restCount);
    AddHexLine(tree, argument, rest, restCount);
    return {};
}

void DecodeReturnResult(TDecodeTree* tree, TNodeId parent, const uint8_t* data, uint32_t count)
{
    AddHexLine(tree, parent, data, count);
    if (count == 0)
        return;
    uint32_t position = 0;
    AddInvokeId(tree, parent, data, count, position);
    // The operation value and result come in a SEQUENCE that may be absent.
    if (ReadBerTag(data, count, position) != 16 || ReadLength(data, count, position) == 0)
        return;
    // The SEQUENCE tag (16) and a non-zero length have been read, so the operation value comes
    // next; otherwise only the invoke id is shown.
    uint32_t operation = 0;
    AddOperationValue(tree, parent, data, count, position, OperationName, operation, FieldKey("q932.ros.operation"));
    // Whatever follows the operation value is shown undecoded under "result".
    AddRest(tree, parent, u"result", data, count, position);
}

void DecodeReturnError(TDecodeTree* tree, TNodeId parent, const uint8_t* data, uint32_t count)
{
    AddHexLine(tree, parent, data, count);
    if (count == 0)
        return;
    uint32_t position = 0;
    AddInvokeId(tree, parent, data, count, position);
    uint32_t error = 0;
    // The layout is the same as an invoke's operation, but the names come from ErrorName and the
    // field key is q932.ros.error.
    AddOperationValue(tree, parent, data, count, position, ErrorName, error, FieldKey("q932.ros.error"));
    AddRest(tree, parent, u"parameter", data, count, position);
}

void DecodeReject(TDecodeTree* tree, TNodeId parent, const uint8_t* data, uint32_t count)
{
    // A reject shows only the hex of its contents.
    AddHexLine(tree, parent, data, count);
}
