#include "ChannelDecoder.h"

#include "DecoderText.h"
#include "FieldAttach.h"
#include "HexLine.h"

namespace {

// One bit of octet 3 and its line when clear and when set.
struct TChannelBit {
    uint8_t mask;
    QStringView clear;
    QStringView set;
    TFieldId key;
};
constexpr TChannelBit kBits[] = {
    {0x40, u"interface identifier present: interface implicitly identified",
     u"interface identifier present: interface explicitly identified", FieldKey("q931.channel.interface_id_present")},
    {0x20, u"interface type: basic interface", u"interface type: other interface e.g. primary rate",
     FieldKey("q931.channel.interface_type")},
    {0x08, u"indicated channel is preferred", u"exclusive; only the indicated channel is acceptable",
     FieldKey("q931.channel.exclusive")},
    {0x04, u"the channel identified is not the D-channel", u"the channel identified is the D-channel",
     FieldKey("q931.channel.dchan")},
};

// Primary rate, channel as indicated: octet 3.2 (coding standard, number or
// map, channel type) and the channel numbers of octets 3.3, the last with
// bit 8 set. Shown in the hex line only.
void AttachChannelNumbers(TDecodeTree* tree, TNodeId node, const uint8_t* contents, uint32_t count)
{
    if (count < 2)
        return;
    AttachNumber(tree, node, FieldKey("q931.coding_standard"), (contents[1] >> 5) & 3, contents + 1);
    if ((contents[1] & 0x10) != 0)
        return; // a slot map
    for (uint32_t i = 2; i < count; ++i) {
        AttachNumber(tree, node, FieldKey("q931.channel.number"), contents[i] & 0x7F, contents + i);
        if (contents[i] & 0x80)
            break;
    }
}

struct TSelection {
    QStringView line;
    QStringView result;
};
constexpr TSelection kSelections[4] = {
    {u"information channel selection: no channel", u"no"},
    {u"information channel selection: B1 channel", u"B1"},
    {u"information channel selection: B2 channel", u"B2"},
    {u"information channel selection: any channel", u"any"},
};
// With an explicit interface, value 1 points to the channel octets instead.
constexpr TSelection kAsIndicated = {u"information channel selection: as indicated in following octets", {}};

} // namespace

QString DecodeChannelIdentification(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count)
{
    AddHexLine(tree, parent, contents, count);
    if (count == 0)
        return {};
    const uint8_t octet3 = contents[0];
    if (tree)
        for (const TChannelBit& bit : kBits)
            AddFieldLine(tree, parent, (octet3 & bit.mask) ? bit.set : bit.clear, bit.key, (octet3 & bit.mask) != 0,
                         contents);
    const bool explicitInterface = octet3 & 0x40;
    const uint8_t selection = octet3 & 3;
    const TSelection& s = (selection == 1 && explicitInterface) ? kAsIndicated : kSelections[selection];
    const TNodeId node = AddFieldLine(tree, parent, s.line, FieldKey("q931.channel.selection"), selection, contents);
    if (tree && (octet3 & 0x60) == 0x20 && selection == 1)
        AttachChannelNumbers(tree, node, contents, count);
    if (count > 1 && explicitInterface)
        return StaticText(u"?");
    return StaticText(s.result);
}
