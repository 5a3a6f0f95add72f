/*
 * Turns the octets of the bearer capability, low layer compatibility and high layer compatibility
 * elements into lines of a decode tree, and names CIP values. Each decoder first adds a hex line
 * of all the octets. It then splits the first octets into bit fields and adds one line per field,
 * reading a later octet only when `count` reaches it. ByCode spreads the code tables below into
 * arrays indexed by code, sized to cover every value the masked bits can take. The decoders treat
 * a null view from those arrays as a code without a name.
 */
#include "ServiceDecoders.h"

#include "CodingStandard.h"
#include "DecoderText.h"
#include "FieldAttach.h"
#include "HexLine.h"

namespace {

constexpr TCodeText kBearerCapabilityList[] = {
    {0x00, u"speech"},
    {0x08, u"unrestricted digital information"},
    {0x09, u"restricted digital information"},
    {0x10, u"3.1 kHz audio"},
    {0x11, u"7 kHz audio"},
    {0x18, u"video"},
};
// Sized 32 because the index is the five low bits of the first octet, 0 to 31.
constexpr auto kBearerCapabilities = ByCode<32>(kBearerCapabilityList);

constexpr TCodeText kBearerModeList[] = {{0, u"transfer mode: circuit"}, {2, u"transfer mode: packet"}};
// The mode is two bits, (octet >> 5) & 3, so four slots; only 0 (circuit) and 2 (packet) have
// names.
constexpr auto kBearerModes = ByCode<4>(kBearerModeList);

constexpr TCodeText kBearerRateList[] = {
    {0x10, u"information transfer rate: 64 kbit/s"},
    {0x11, u"information transfer rate: 2*64 kbit/s"},
    {0x13, u"information transfer rate: 384 kbit/s"},
    {0x15, u"information transfer rate: 1536 kbit/s"},
    {0x17, u"information transfer rate: 1920 kbit/s"},
    {0x18, u"information transfer rate: multirate (64 kbit/s base rate)"},
};
constexpr auto kBearerRates = ByCode<32>(kBearerRateList);

constexpr TCodeText kBearerLayer1List[] = {
    {1, u"user information layer 1 protocol: CCITT standardized rate adaption V.110 and X.30"},
    {2, u"user information layer 1 protocol: recommendation G.711 u-law"},
    {3, u"user information layer 1 protocol: recommendation G.711 A-law"},
    {4, u"user information layer 1 protocol: recommendation G.721 32 kbit/s ADPCM"},
    {5, u"user information layer 1 protocol: recommendation G.722 and G.725 7 kHz audio"},
    {7, u"user information layer 1 protocol: non-CCITT standardized rate adaption"},
    {8, u"user information layer 1 protocol: CCITT standardized rate adaption V.120"},
    {9, u"user information layer 1 protocol: CCITT standardized rate adaption X.31 HDLC flag stuffing"},
};
constexpr auto kBearerLayer1 = ByCode<32>(kBearerLayer1List);

constexpr TCodeText kLowLayerCapabilityList[] = {
    {0x00, u"transfer capability: speech"},
    {0x08, u"transfer capability: unrestricted digital information"},
    {0x09, u"transfer capability: restricted digital information"},
    {0x10, u"transfer capability: 3.1 kHz audio"},
    {0x11, u"transfer capability: 7 kHz audio"},
    {0x18, u"transfer capability: video"},
};
constexpr auto kLowLayerCapabilities = ByCode<32>(kLowLayerCapabilityList);

// Each of the four 2-bit values has a text here, so the mode line never gets a null view, unlike
// lookups in the ByCode tables.
constexpr QStringView kLowLayerModes[4] = {u"circuit mode", u"unknown mode", u"packet mode", u"unknown mode"};

constexpr TCodeText kLowLayerRateList[] = {
    {0x00, u"transfer rate: packet"},
    {0x10, u"transfer rate: 64 kbit/s"},
    {0x11, u"transfer rate: 2 x 64 kbit/s"},
    {0x13, u"transfer rate: 384 kbit/s"},
    {0x15, u"transfer rate: 1536 kbit/s"},
    {0x17, u"transfer rate: 1920 kbit/s"},
};
constexpr auto kLowLayerRates = ByCode<32>(kLowLayerRateList);

constexpr TCodeText kLowLayerLayer1List[] = {
    {1, u"CCITT standardized rate adaption V.110/X.30"},
    {2, u"G.711 µ-law"},
    {3, u"G.711 A-law"},
    {4, u"G.721 32 kbit/s ADPCM"},
    {5, u"G.722 and G.725 7 kHz audio"},
    {6, u"G.7xx 384 kbit/s video"},
    {7, u"Non-CCITT standardized rate adaption"},
    {8, u"CCITT standardized rate adaption V.120"},
    {9, u"CCITT standardized rate adaption X.31"},
};
constexpr auto kLowLayerLayer1 = ByCode<32>(kLowLayerLayer1List);

// The capability code that marks a call as wideband in DecodeLowLayerCompatibility, the same code
// the 7 kHz audio entries use.
constexpr uint8_t kTransfer7kHz = 0x11;

constexpr TFieldId kTransferCapability = FieldKey("q931.information_transfer_capability");
constexpr TFieldId kTransferMode = FieldKey("q931.transfer_mode");
constexpr TFieldId kTransferRate = FieldKey("q931.information_transfer_rate");
constexpr TFieldId kLayer1 = FieldKey("q931.uil1");
// The layer 1 code of the G.722/G.725 entry; when a layer 1 octet is present, it alone decides
// wideband.
constexpr uint8_t kLayer1G722 = 5;

constexpr TCodeText kCharacteristicsList[] = {
    {0x01, u"telephony"},
    {0x04, u"facsimile Group 2/3"},
    {0x21, u"facsimile Group 4 Class I"},
    {0x24, u"teletex service, basic and mixed mode of operation and facsimile service Group 4, Classes II and III"},
    {0x28, u"teletex service, basic and processable mode of operation"},
    {0x31, u"teletex service, basic mode of operation"},
    {0x32, u"syntax based Videotex"},
    {0x33, u"international Videotex interworking via gateways or interworking units"},
    {0x35, u"telex service"},
    {0x38, u"message Handling Systems"},
    {0x41, u"OSI application"},
    {0x5E, u"reserved for maintenance"},
    {0x5F, u"reserved for management"},
};
// 128 slots because the characteristics code is the low seven bits of the second octet.
constexpr auto kCharacteristics = ByCode<128>(kCharacteristicsList);

constexpr TCodeText kCipList[] = {
    {0, u"no predefined profile"},
    {1, u"speech"},
    {2, u"unrestricted digital information"},
    {3, u"restricted digital data"},
    {4, u"3.1 kHz audio"},
    {5, u"7.0 kHz audio"},
    {6, u"video"},
    {7, u"packet mode"},
    {8, u"56 kbit/s rate adaption"},
    {9, u"unrestricted digital information with tones/announcements"},
    {16, u"telephony"},
    {17, u"fax Group 2/3"},
    {18, u"fax Group 4"},
    {19, u"teletex"},
    {20, u"teletex"},
    {21, u"teletex"},
    {22, u"videotex"},
    {23, u"Telex"},
    {24, u"message handling systems (X.400)"},
    {25, u"OSI application (X.200)"},
    {26, u"7 kHz telephony"},
    {27, u"video telephony (first connection)"},
    {28, u"video telephony (second connection)"},
};
// Codes 0 to 28 in 29 slots; CipName reads it through LookUp with a 16-bit value.
constexpr auto kCipNames = ByCode<29>(kCipList);

} // namespace

// Adds the bearer capability's fields to the tree and always returns an empty string. Example:
// octets 0x88 0x90 give coding standard 0x88 >> 5 = 4, capability 0x08 (unrestricted digital
// information), mode (0x90 >> 5) & 3 = 0 (circuit) and rate 0x10 (64 kbit/s).
QString DecodeBearerCapability(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count)
{
    AddHexLine(tree, parent, contents, count);
    if (count == 0 || !tree)
        return {};
    AddCodingStandard(tree, parent, contents[0] >> 5, TCodingStandardTexts::Bearer, contents);
    AddFieldLine(tree, parent, kBearerCapabilities[contents[0] & 0x1F], kTransferCapability, contents[0] & 0x1F,
                 contents);
    // Mode and rate both come from the second octet: bits 5 and 6 hold the mode, the low five bits
    // the rate.
    if (count >= 2) {
        AddFieldLine(tree, parent, kBearerModes[(contents[1] >> 5) & 3], kTransferMode, (contents[1] >> 5) & 3,
                     contents + 1);
        AddFieldLine(tree, parent, kBearerRates[contents[1] & 0x1F], kTransferRate, contents[1] & 0x1F,
                     contents + 1);
    }
    // The third octet is taken as the layer 1 octet; a rate multiplier is not skipped.
    if (count >= 3)
        AddFieldLine(tree, parent, kBearerLayer1[contents[2] & 0x1F], kLayer1, contents[2] & 0x1F, contents + 2);
    return {};
}

// Adds the low layer compatibility fields and returns the capability's name, or "unknown" when the
// code has none. `wideband` is cleared first, so it stays false for an empty element. It is set
// from the capability (7 kHz audio) and then replaced by the layer 1 test when a layer 1 octet
// exists. So capability 0x11 with layer 1 code 2 (G.711 µ-law) ends false.
QString DecodeLowLayerCompatibility(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count,
                                    bool& wideband)
{
    wideband = false;
    AddHexLine(tree, parent, contents, count);
    if (count == 0)
        return {};
    AddCodingStandard(tree, parent, contents[0] >> 5, TCodingStandardTexts::LowLayer, contents);
    const uint8_t capability = contents[0] & 0x1F;
    QStringView capabilityText = kLowLayerCapabilities[capability];
    if (capabilityText.isNull())
        capabilityText = u"unknown";
    wideband = capability == kTransfer7kHz;
    AddFieldLine(tree, parent, capabilityText, kTransferCapability, capability, contents);

    // Bit 8 set on the first octet means no extension octet follows, so octet 4 is at index 1;
    // with bit 8 clear it is at index 2.
    uint32_t p = (contents[0] & 0x80) ? 1 : 2; // skip octet 3a (negotiation indicator)
    if (p < count) {
        const uint8_t octet4 = contents[p];
        AddFieldLine(tree, parent, kLowLayerModes[(octet4 >> 5) & 3], kTransferMode, (octet4 >> 5) & 3,
                     contents + p);
        const QStringView rate = kLowLayerRates[octet4 & 0x1F];
        AddFieldLine(tree, parent, rate.isNull() ? QStringView(u"transfer rate: unknown") : rate, kTransferRate,
                     octet4 & 0x1F, contents + p);
        if ((octet4 & 0x80) == 0)
            ++p; // rate multiplier
    }
    // The layer 1 octet follows the last octet used. Example: with octets 0x10 0x00 0x18 0x80
    // 0x42, the first octet's bit 8 is clear so p = 2. Octet 4 (0x18) has bit 8 clear too, so p =
    // 3, and layer 1 is 0x42 & 0x1F = 2.
    if (uint64_t(p) + 1 < count) {
        const uint8_t layer1 = contents[p + 1] & 0x1F;
        const QStringView protocol = kLowLayerLayer1[layer1];
        AddFieldLine(tree, parent, protocol.isNull() ? QStringView(u"unknown protocol") : protocol, kLayer1, layer1,
                     contents + p + 1);
        wideband = layer1 == kLayer1G722;
    }
    return StaticText(capabilityText);
}

// Adds the high layer compatibility fields and returns the characteristics name, or "unknown" when
// octet 4 is missing or its code has no name; an octet 4 of 0x81 gives 0x01, "telephony". The
// coding standard texts used are the bearer ones. The first octet splits into interpretation (bits
// 2 to 4) and presentation method (bits 0 and 1).
QString DecodeHighLayerCompatibility(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count)
{
    AddHexLine(tree, parent, contents, count);
    if (count == 0)
        return {};
    AddCodingStandard(tree, parent, contents[0] >> 5, TCodingStandardTexts::Bearer, contents);
    AttachNumber(tree, parent, FieldKey("q931.interpretation"), (contents[0] >> 2) & 7, contents);
    AttachNumber(tree, parent, FieldKey("q931.presentation_method_protocol_profile"), contents[0] & 3, contents);
    // Without octet 4 there is no characteristics identification to name.
    QStringView characteristics = count > 1 ? kCharacteristics[contents[1] & 0x7F] : QStringView();
    if (characteristics.isNull())
        characteristics = u"unknown";
    // The characteristics line carries no field of its own. Its number is attached beneath it only
    // when octet 4 exists, so a one-octet element still shows "unknown".
    const TNodeId node = AddFieldLine(tree, parent, characteristics, kNoField, 0, contents);
    if (count > 1)
        AttachNumber(tree, node, FieldKey("q931.high_layer_characteristics"), contents[1] & 0x7F, contents + 1);
    return StaticText(characteristics);
}

// Returns the CIP value's name from kCipNames through StaticText.
QString CipName(uint16_t cip)
{
    return StaticText(LookUp(kCipNames, cip));
}
