/*
 * Turns the coding standard and location bits of an element's octet into tree lines carrying their
 * fields. The caller's family picks one of three wordings of the coding standard. Locations come
 * from a sparse list that is spread into a 16-entry table at compile time.
 */
#include "CodingStandard.h"

#include "DecoderText.h"
#include "FieldAttach.h"

namespace {

// The row is size_t(texts), so the rows follow the enum order Bearer, LowLayer, Progress; the
// column is the two-bit value.
constexpr QStringView kCodingStandards[3][4] = {
    {
        u"coding standard: CCITT",
        u"coding standard: ISO/IEC",
        u"coding standard: national",
        // The trailing blank is part of this text.
        u"coding standard: Standard defined for the network (either public or private) present on the network side of the interface ",
    },
    {
        u"coding standard: CCITT",
        u"coding standard: reserved international",
        u"coding standard: national",
        u"coding standard: Standard defined for the network (either public or private) present on the network side of the interface",
    },
    {
        u"coding standard: CCITT",
        u"coding standard: ISO/IEC",
        u"coding standard: national",
        u"coding standard: specific to identified location",
    },
};

constexpr TCodeText kLocationList[] = {
    {0, u"location: user"},
    {1, u"location: private network serving the local user"},
    {2, u"location: public network serving the local user"},
    {3, u"location: transit network"},
    {4, u"location: public network serving the remote user"},
    {5, u"location: private network serving the remote user"},
    {7, u"location: international network"},
    {10, u"location: network beyond interworking point"},
};
// Sixteen entries cover every four-bit location; codes 6, 8, 9 and 11 to 15 stay null.
constexpr auto kLocations = ByCode<16>(kLocationList);

} // namespace

void AddCodingStandard(TDecodeTree* tree, TNodeId parent, uint8_t value, TCodingStandardTexts texts,
                       const uint8_t* at)
{
    // Masking with 3 keeps the column in range even when the caller passes more than two bits.
    AddFieldLine(tree, parent, kCodingStandards[size_t(texts)][value & 3], FieldKey("q931.coding_standard"),
                 value & 3, at);
}

void AddLocation(TDecodeTree* tree, TNodeId parent, const uint8_t* at, TFieldId key)
{
    // Masking with 0x0F keeps the index within the sixteen entries of kLocations.
    AddFieldLine(tree, parent, kLocations[*at & 0x0F], key, *at & 0x0F, at);
}
