/*
 * Decodes party numbers and subaddresses from their element octets. Each tree decoder adds the hex
 * line, then reads octet 3's type of number and numbering plan through AddOctet3, which also
 * returns the prefix kind. It then reads any octet 3a (and for redirects octet 3b) and hands the
 * remaining octets to AddDigits. Text is built only when ResultWanted says it is read. Calling,
 * connected, redirecting and redirection numbers put the national or international prefix before
 * the digits; called numbers and subaddresses never do. The facility party number follows its own
 * layout and uses no tree.
 */
#include "NumberDecoders.h"

#include "DecoderText.h"
#include "FieldAttach.h"
#include "HexLine.h"
#include "Prefixes.h"
#include "TextCodec.h"

#include <algorithm>

namespace {

enum class TPrefix : uint8_t { None, National, International };

struct TNumberType {
    QStringView line; // null: no line
    TPrefix prefix;
};
// Indexed by the three type bits of octet 3. Only types 1 and 2 carry a prefix, and types 5 and 7
// have a null line.
constexpr TNumberType kNumberTypes[8] = {
    {u"unknown type of number", TPrefix::None},
    {u"international number", TPrefix::International},
    {u"national number", TPrefix::National},
    {u"network specific number", TPrefix::None},
    {u"subscriber number", TPrefix::None},
    {{}, TPrefix::None},
    {u"abbreviated number", TPrefix::None},
    {{}, TPrefix::None},
};

constexpr TCodeText kNumberingPlanList[] = {
    {0, u"unknown numbering plan"},
    {1, u"ISDN/telephony numbering plan"},
    {3, u"data numbering plan"},
    {4, u"telex numbering plan"},
    {8, u"national standard numbering plan"},
    {9, u"private numbering plan"},
};
constexpr auto kNumberingPlans = ByCode<16>(kNumberingPlanList);

// Indexed by bits 6 and 7 of octet 3a; value 3 has a null line.
constexpr QStringView kPresentations[4] = {
    u"presentation allowed",
    u"presentation restricted",
    u"number not available due to interworking",
    {},
};

constexpr QStringView kScreenings[4] = {
    u"screening: User-provided, not screened",
    u"screening: User-provided, verified and passed",
    u"screening: User-provided, verified and failed",
    u"screening: Network provided",
};

constexpr TCodeText kReasonList[] = {
    {0x0, u"reason: unknown"},
    {0x1, u"reason: CFB"},
    {0x2, u"reason: CFNR"},
    {0xA, u"reason: CD"},
    {0xF, u"reason: CFU"},
};
constexpr auto kReasons = ByCode<16>(kReasonList);

constexpr TCodeText kSubaddressTypeList[] = {{0, u"NSAP"}, {2, u"User specified"}};
constexpr auto kSubaddressTypes = ByCode<8>(kSubaddressTypeList);

QString PrefixText(TPrefix prefix)
{
    switch (prefix) {
    case TPrefix::National:
        return NationalPrefix();
    case TPrefix::International:
        return InternationalPrefix();
    case TPrefix::None:
        break;
    }
    return QString();
}

// Adds the type-of-number and numbering-plan lines of octet 3; returns the
// prefix its type of number calls for.
TPrefix AddOctet3(TDecodeTree* tree, TNodeId parent, const uint8_t* octet3)
{
    // Octet 0xA1: type (0xA1 >> 4) & 7 = 2, a national number taking the national prefix; plan
    // 0xA1 & 0x0F = 1, ISDN/telephony.
    const TNumberType& type = kNumberTypes[(*octet3 >> 4) & 7];
    AddFieldLine(tree, parent, type.line, FieldKey("q931.number_type"), (*octet3 >> 4) & 7, octet3);
    AddFieldLine(tree, parent, kNumberingPlans[*octet3 & 0x0F], FieldKey("q931.numbering_plan"), *octet3 & 0x0F,
                 octet3);
    return type.prefix;
}

// The presentation line of octet 3a; its field also where no line shows.
void AddPresentation(TDecodeTree* tree, TNodeId parent, const uint8_t* octet3a)
{
    AddFieldLine(tree, parent, kPresentations[(*octet3a >> 5) & 3], FieldKey("q931.presentation_ind"),
                 (*octet3a >> 5) & 3, octet3a);
}

QString DigitsFrom(const uint8_t* contents, uint32_t count, uint32_t start);

// The digits line and field; returns the digits as text when anyone reads them.
QString AddDigits(TDecodeTree* tree, TNodeId parent, TFieldId key, const uint8_t* contents, uint32_t count,
                  uint32_t start)
{
    const bool result = ResultWanted(tree);
    // Digits are decoded only for a reader of the text; otherwise an empty string is used.
    const QString digits = result ? DigitsFrom(contents, count, start) : QString();
    // Without a tree the digits are returned with no node or field.
    if (!tree)
        return digits;
    const TNodeId node = tree->Add(parent, digits);
    // start may pass count. A two-octet redirect whose octet 3a has bit 8 clear gives start 3,
    // clamped to 2, so zero octets are attached.
    const uint32_t from = std::min(start, count);
    AttachOctets(tree, node, key, contents + from, count - from);
    return digits;
}

QString WithPrefixWanted(TDecodeTree* tree, TPrefix prefix, const QString& digits);

// The octets from start to the end as text; empty when none are left.
QString DigitsFrom(const uint8_t* contents, uint32_t count, uint32_t start)
{
    // A start at or past count yields empty text rather than reading beyond the octets.
    return start < count ? DecodeText(contents + start, count - start) : QString();
}

QString WithPrefix(TPrefix prefix, const QString& digits)
{
    const QString& text = PrefixText(prefix);
    // With no prefix text the digits come back unchanged.
    return text.isEmpty() ? digits : Joined(text, digits);
}

QString WithPrefixWanted(TDecodeTree* tree, TPrefix prefix, const QString& digits)
{
    return ResultWanted(tree) ? WithPrefix(prefix, digits) : QString();
}

// Calling and connected numbers share their layout.
QString DecodeScreenedNumber(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count,
                             TFieldId digitsKey)
{
    AddHexLine(tree, parent, contents, count);
    if (count == 0)
        return {};
    const TPrefix prefix = AddOctet3(tree, parent, contents);
    uint32_t start = 1;
    // Octet 3a follows only when bit 8 of octet 3 is clear and a second octet exists. Contents
    // 0x21 0x83 '5' '5' give presentation (0x83 >> 5) & 3 = 0, allowed, and screening 3, network
    // provided. The digits "55" are read from index 2 and get the national prefix.
    if ((contents[0] & 0x80) == 0 && count >= 2) {
        AddPresentation(tree, parent, contents + 1);
        AddFieldLine(tree, parent, kScreenings[contents[1] & 3], FieldKey("q931.screening_ind"), contents[1] & 3,
                     contents + 1);
        start = 2;
    }
    // The digits field is attached from the raw octets, so only the returned text carries the
    // prefix.
    return WithPrefixWanted(tree, prefix, AddDigits(tree, parent, digitsKey, contents, count, start));
}

QString DecodeRedirect(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count,
                       TFieldId digitsKey)
{
    AddHexLine(tree, parent, contents, count);
    if (count == 0)
        return {};
    const TPrefix prefix = AddOctet3(tree, parent, contents);
    uint32_t start = 1;
    if (count > 1) {
        // The second octet is read as octet 3a even when octet 3 says none follows.
        const uint8_t octet3a = contents[1];
        AddPresentation(tree, parent, contents + 1);
        // Its screening indicator has no line of its own.
        AttachNumber(tree, parent, FieldKey("q931.screening_ind"), octet3a & 3, contents + 1);
        start = 2;
        // Bit 8 of octet 3a clear means octet 3b, the reason, follows, so the digits start at
        // index 3 even when that octet is missing. Contents 0xA1 0x00 0x02 '7' give reason 2,
        // CFNR, and digits "7".
        if ((octet3a & 0x80) == 0) {
            if (count > 2) {
                // Reason codes not in the list read null and show as "reason: reserved".
                const QStringView reason = kReasons[contents[2] & 0x0F];
                AddFieldLine(tree, parent, reason.isNull() ? QStringView(u"reason: reserved") : reason,
                             FieldKey("q931.extension.reason"), contents[2] & 0x0F, contents + 2);
            }
            start = 3;
        }
    }
    return WithPrefixWanted(tree, prefix, AddDigits(tree, parent, digitsKey, contents, count, start));
}

} // namespace

QString DecodeCallingPartyNumber(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count)
{
    return DecodeScreenedNumber(tree, parent, contents, count, FieldKey("q931.calling_party_number.digits"));
}

QString DecodeConnectedNumber(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count)
{
    return DecodeScreenedNumber(tree, parent, contents, count, FieldKey("q931.connected_number.digits"));
}

QString DecodeCalledPartyNumber(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count)
{
    AddHexLine(tree, parent, contents, count);
    if (count == 0)
        return {};
    AddOctet3(tree, parent, contents); // called numbers never get a prefix
    return AddDigits(tree, parent, FieldKey("q931.called_party_number.digits"), contents, count, 1);
}

QString DecodeRedirectingNumber(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count)
{
    return DecodeRedirect(tree, parent, contents, count, FieldKey("q931.redirecting_number.digits"));
}

QString DecodeRedirectionNumber(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count)
{
    return DecodeRedirect(tree, parent, contents, count, FieldKey("q931.redirection_number.digits"));
}

QString DecodeFacilityPartyNumber(TDecodeTree*, TNodeId, const uint8_t* contents, uint32_t count)
{
    // At least three octets are needed. The digits start at index 3, so exactly three octets give
    // the prefix alone or empty text.
    if (count <= 2)
        return {};
    TPrefix prefix = TPrefix::None;
    if (contents[0] == 1) { // public party number
        // The type comes from bits 5 to 7 of the second octet: 0x10 gives 1, international; 0x20
        // gives 2, national.
        const uint8_t type = (contents[1] >> 4) & 7;
        prefix = type == 1 ? TPrefix::International : type == 2 ? TPrefix::National : TPrefix::None;
    }
    return WithPrefix(prefix, DigitsFrom(contents, count, 3));
}

QString DecodeSubaddress(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count)
{
    AddHexLine(tree, parent, contents, count);
    if (count == 0)
        return {};
    // Bits 5 to 7 of the first octet give the subaddress type, bit 4 the odd/even flag; the
    // information starts at index 1.
    AddFieldLine(tree, parent, kSubaddressTypes[(contents[0] >> 4) & 7], FieldKey("q931.party_subaddr.type"),
                 (contents[0] >> 4) & 7, contents);
    AddFieldLine(tree, parent,
                 (contents[0] & 0x08) ? QStringView(u"odd number of address signals")
                                      : QStringView(u"even number of address signals"),
                 FieldKey("q931.party_subaddr.odd_even"), (contents[0] >> 3) & 1, contents);
    return AddDigits(tree, parent, FieldKey("q931.party_subaddr"), contents, count, 1);
}
