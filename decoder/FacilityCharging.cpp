#include "FacilityCharging.h"

#include "DecoderText.h"
#include "FieldAttach.h"
#include "FacilityBer.h"
#include "HexLine.h"

#include <iterator>

namespace {

// Fixed texts are handed to the tree without a copy, and not at all without one.
TNodeId AddNode(TDecodeTree* tree, TNodeId parent, QStringView text)
{
    return tree ? tree->Add(parent, text) : kTopLevel;
}

constexpr uint8_t kSequence = 16;
constexpr uint8_t kInteger = 2;
constexpr uint8_t kRecordedUnitsList = 1; // [1] of the AOC choice

constexpr QStringView kTypeOfUnits[] = {u"recordedTypeOfUnits: subTotal", u"recordedTypeOfUnits: total"};

QString FreeOfCharge(TDecodeTree* tree, TNodeId parent, const uint8_t* at)
{
    AttachNumber(tree, AddNode(tree, parent, u"freeOfCharge"), FieldKey("q932.aoc.free_of_charge"), 1, at);
    return QStringLiteral("0");
}

// From the [1] recordedUnitsList header on: the first entry's number of
// units and the type of units that follows it. Only the first entry is shown.
QString DecodeUnitsList(TDecodeTree* tree, TNodeId parent, const uint8_t* data, uint32_t count,
                        uint32_t& position, bool withTypeOfUnits)
{
    if (ReadLength(data, count, position) == 0 || ReadBerTag(data, count, position) != kRecordedUnitsList)
        return {};
    const TNodeId list = AddNode(tree, parent, u"recordedUnitsList");
    ReadLength(data, count, position);
    if (position >= count || ReadBerTag(data, count, position) != kSequence)
        return {};
    ReadLength(data, count, position);
    if (PeekBerTag(data, count, position) != kInteger)
        return {}; // number of units not available
    const uint32_t start = position;
    const uint32_t value = ReadInteger(data, count, position);
    const QString units = ResultWanted(tree) ? QString::number(value) : QString();
    if (tree) {
        const TNodeId node = AddMadeLine(tree, list, [&] { return Joined(u"recordedNumberOfUnits: ", units); });
        uint32_t p = start + 1;
        const uint32_t length = ReadLength(data, count, p);
        AttachNumber(tree, node, FieldKey("q932.aoc.recorded_units"), value, data + p, length);
    }
    // Either the entry's own type of units or, when that is absent, the
    // type of charging after the list; users know both under one name.
    if (withTypeOfUnits && PeekBerTag(data, count, position) == kInteger) {
        const uint8_t* at = data + position;
        const uint32_t type = ReadInteger(data, count, position);
        if (type < std::size(kTypeOfUnits))
            AttachNumber(tree, AddNode(tree, list, kTypeOfUnits[type]), FieldKey("q932.aoc.type_of_units"), type,
                         at);
    }
    return units;
}

} // namespace

QString DecodeAocDUnits(TDecodeTree* tree, TNodeId parent, const uint8_t* data, uint32_t count)
{
    AddHexLine(tree, parent, data, count);
    if (count == 0)
        return {};
    uint32_t position = 0;
    if (ReadBerTag(data, count, position) != kSequence)
        return FreeOfCharge(tree, parent, data);
    return DecodeUnitsList(tree, parent, data, count, position, true);
}

QString DecodeAocEUnits(TDecodeTree* tree, TNodeId parent, const uint8_t* data, uint32_t count)
{
    AddHexLine(tree, parent, data, count);
    if (count == 0)
        return {};
    uint32_t position = 0;
    if (ReadBerTag(data, count, position) != kSequence)
        return {};
    ReadLength(data, count, position);
    const uint8_t* at = data + position;
    if (ReadBerTag(data, count, position) != kSequence)
        return FreeOfCharge(tree, parent, at);
    return DecodeUnitsList(tree, parent, data, count, position, false);
}
