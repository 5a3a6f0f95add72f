/*
 * Decodes the contents of a Q.931 Cause information element into a tree. It adds a hex line, the
 * coding standard and location from the first octet, an optional recommendation octet, and the
 * cause value, with any diagnostic octets attached to the cause node. The cause text comes from a
 * 256-entry table indexed by the whole octet, which CauseText also looks up on its own.
 */
#include "CauseDecoder.h"

#include "CodingStandard.h"
#include "DecoderText.h"
#include "FieldAttach.h"
#include "HexLine.h"

namespace {

// By the whole octet; the texts carry their decimal value already, so a
// result is a view of the literal.
constexpr TCodeText kCauseList[] = {
    {0x81, u"1:Unallocated (unassigned) number"},
    {0x82, u"2:No route to specified transit network"},
    {0x83, u"3:No route to destination"},
    {0x86, u"6:Channel unacceptable"},
    {0x87, u"7:Call awarded and being delivered in an established channel"},
    {0x90, u"16:Normal call clearing"},
    {0x91, u"17:User busy"},
    {0x92, u"18:No user responding"},
    {0x93, u"19:No answer from user (user alerted)"},
    {0x95, u"21:Call rejected"},
    {0x96, u"22:Number changed"},
    {0x9A, u"26:Non-selected user clearing"},
    {0x9B, u"27:Destination out of order"},
    {0x9C, u"28:Invalid number format"},
    {0x9D, u"29:Facility rejected"},
    {0x9E, u"30:Response to STATUS ENQUIRY"},
    {0x9F, u"31:Normal, unspecified"},
    {0xA2, u"34:No circuit / channel available"},
    {0xA6, u"38:Network out of order"},
    {0xA9, u"41:Temporary failure"},
    {0xAA, u"42:Switching equipment congestion"},
    {0xAB, u"43:Access information discarded"},
    {0xAC, u"44:Requested circuit / channel not available"},
    {0xAF, u"47:Resources unavailable, unspecified"},
    {0xB1, u"49:Quality of service unavailable"},
    {0xB2, u"50:Requested facility not subscribed"},
    {0xB9, u"57:Bearer capability not authorized"},
    {0xBA, u"58:Bearer capability not presently available"},
    {0xBF, u"63:Service or option not available, unspecified"},
    {0xC1, u"65:Bearer capability not implemented"},
    {0xC2, u"66:Channel type not implemented"},
    {0xC5, u"69:Requested facility not implemented"},
    {0xC6, u"70:Only restricted digital information bearer capability is available"},
    {0xCF, u"79:Service or option not implemented, unspecified"},
    {0xD1, u"81:Invalid call reference value"},
    {0xD2, u"82:Identified channel does not exist"},
    {0xD3, u"83:A suspended call exists, but this call identity does not"},
    {0xD4, u"84:Call identity in use"},
    {0xD5, u"85:No call suspended"},
    {0xD6, u"86:Call having the requested call identity has been cleared"},
    {0xD8, u"88:Incompatible destination"},
    {0xDB, u"91:Invalid transit network selection"},
    {0xDF, u"95:Invalid message, unspecified"},
    {0xE0, u"96:Mandatory information element is missing"},
    {0xE1, u"97:Message type non-existent or not implemented"},
    {0xE2, u"98:Message not compatible with call state or message type non-existent or not implemented"},
    {0xE3, u"99:Information element non-existent or not implemented"},
    {0xE4, u"100:Invalid information element contents"},
    {0xE5, u"101:Message not compatible with call state"},
    {0xE6, u"102:Recovery on timer expiry"},
    {0xEF, u"111:Protocol error, unspecified"},
    {0xFF, u"127:Interworking, unspecified"},
};
// ByCode spreads the list into a table indexed by the full octet with bit 8 set, so a lookup is
// one index: 0x90 gives "16:Normal call clearing", because 0x90 & 0x7F is 16.
constexpr auto kCauses = ByCode<256>(kCauseList);

constexpr TCodeText kRecommendationList[] = {
    {0, u"recommendation: Q.931"},
    {3, u"recommendation: X.21"},
    {4, u"recommendation: X.25"},
    {5, u"recommendation: public land mobile networks"},
};
// Indexed by the low seven bits of the second octet, so 128 entries cover every value.
constexpr auto kRecommendations = ByCode<128>(kRecommendationList);

} // namespace

QString DecodeCause(TDecodeTree* tree, TNodeId parent, const uint8_t* contents, uint32_t count)
{
    AddHexLine(tree, parent, contents, count);
    // An empty element gets only its hex line and an empty result.
    if (count == 0)
        return {};
    // The shift keeps bits 6 to 8 of the first octet; for example, 0x80 passes 4 and 0xE0 passes
    // 7.
    AddCodingStandard(tree, parent, contents[0] >> 5, TCodingStandardTexts::Progress, contents);
    AddLocation(tree, parent, contents, FieldKey("q931.cause_location"));
    uint32_t index = 1;
    // Bit 8 clear in the first octet means a recommendation octet follows. With contents 02 80 90,
    // 0x80 & 0x7F = 0 gives Q.931 and the cause is read from 0x90 at index 2. With contents 80 90,
    // the cause is read from index 1.
    if ((contents[0] & 0x80) == 0 && count > 1) {
        AddFieldLine(tree, parent, kRecommendations[contents[1] & 0x7F], FieldKey("q931.cause.recommendation"),
                     contents[1] & 0x7F, contents + 1);
        index = 2;
    }
    // An element that ends before its cause value shows an empty cause line.
    const QString text = index < count && ResultWanted(tree) ? CauseText(contents[index]) : QString();
    // Without a tree only the text is returned, and no node or field is added.
    if (!tree)
        return text;
    const TNodeId node = tree->Add(parent, text);
    if (index < count) {
        // The field holds the seven-bit cause number (0x91 gives 17), while the text was looked up
        // by the full octet.
        AttachNumber(tree, node, FieldKey("q931.cause_value"), contents[index] & 0x7F, contents + index);
        // What follows the cause value is its diagnostic, shown in the hex line only.
        if (index + 1 < count)
            AttachOctets(tree, node, FieldKey("q931.cause_call.diagnostic"), contents + index + 1,
                         count - index - 1);
    }
    return text;
}

QString CauseText(uint8_t cause)
{
    // Any octet indexes the 256-entry table directly, and StaticText returns that entry as a
    // QString.
    return StaticText(kCauses[cause]);
}
