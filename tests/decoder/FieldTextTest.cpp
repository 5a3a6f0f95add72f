// The values the calls panel reads from a frame's fields: call reference,
// flag, message type, numbers with their prefix, keypad digits and cause.

#include "FieldTable.h"
#include "FieldText.h"
#include "FrameFields.h"
#include "Prefixes.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

class FieldTextTest : public ::testing::Test {
protected:
    const TFrameFields& Fields(const char* hex)
    {
        m_octets = QByteArray::fromHex(hex);
        CollectFields(reinterpret_cast<const uint8_t*>(m_octets.constData()), uint32_t(m_octets.size()), m_fields);
        return m_fields;
    }
    const TField* Find(std::string_view key, const TField* after = nullptr)
    {
        return FindField(m_fields, FieldIdOf(key), after);
    }
    uint64_t Number(std::string_view key)
    {
        const TField* f = Find(key);
        return f ? f->number : ~uint64_t(0);
    }

    QByteArray m_octets;
    TFrameFields m_fields;
};

TEST_F(FieldTextTest, SetupGivesCallReferenceTypeAndNumbers)
{
    // SETUP, call reference 5, calling 0301234 (national), called 123.
    const TFrameFields& fields = Fields("02FF0308010505" "04038090A3" "6C09A18030333031323334" "700481313233");
    EXPECT_TRUE(Find("q931"));
    EXPECT_EQ(Number("q931.call_ref_len"), 1u);
    EXPECT_EQ(Number("q931.call_ref"), 5u);
    EXPECT_EQ(Number("q931.call_ref_flag"), 0u);
    EXPECT_EQ(Number("q931.message_type"), 0x05u);
    EXPECT_EQ(FieldText(*Find("q931.called_party_number.digits")), QStringLiteral("123"));
    // Octet 3 ends the header here: the 0x80 is read as a digit, as the decoder shows it.
    const QString calling = PartyNumberText(fields, *Find("q931.calling_party_number.digits"));
    EXPECT_TRUE(calling.startsWith(NationalPrefix() + QChar(0x20AC))) << calling.toStdString();
    EXPECT_TRUE(calling.endsWith(QStringLiteral("0301234")));
    // The called number is of unknown type: no prefix, even after a national calling number.
    EXPECT_EQ(PartyNumberText(fields, *Find("q931.called_party_number.digits")), QStringLiteral("123"));
    EXPECT_FALSE(Find("q931.cause_value"));
}

TEST_F(FieldTextTest, FlagAndTwoOctetReferenceAndBit8OfTheMessageType)
{
    Fields("0001000208028102C5");
    EXPECT_EQ(Number("q931.call_ref_len"), 2u);
    EXPECT_EQ(Number("q931.call_ref"), 0x102u); // low seven bits of each octet
    EXPECT_EQ(Number("q931.call_ref_flag"), 1u);
    EXPECT_EQ(Number("q931.message_type") & 0x7F, 0x45u);
    const TField* crv = Find("q931.call_ref");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(crv->data), crv->size), QByteArray::fromHex("0102"));
}

TEST_F(FieldTextTest, CausesOfADisconnectAndKeypadDigits)
{
    const TFrameFields& fields = Fields("02FF03080185450802809008028091" "2C023435");
    const TField* first = Find("q931.cause_value");
    ASSERT_TRUE(first);
    EXPECT_EQ(CauseValueText(fields, *first), QStringLiteral("16:Normal call clearing"));
    EXPECT_EQ(CauseValueText(fields, *Find("q931.cause_value", first)), QStringLiteral("17:User busy"));
    const TField* keypad = Find("q931.keypad_facility");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(keypad->data), keypad->size), QByteArray("45"));
    // A cause octet without its extension bit has no text.
    const TFrameFields& plain = Fields("02FF030801854508028010");
    EXPECT_EQ(Number("q931.cause_value"), 16u);
    EXPECT_TRUE(CauseValueText(plain, *Find("q931.cause_value")).isEmpty());
}

TEST_F(FieldTextTest, FramesWithoutAQ931MessageAndTruncatedOnes)
{
    for (const char* hex : {"", "02FF", "02BB010A", "FEFF030F7C5A01FF"}) {
        Fields(hex);
        EXPECT_FALSE(Find("q931")) << hex;
    }
    Fields("02FF03080062");
    EXPECT_TRUE(Find("q931"));
    EXPECT_EQ(Number("q931.call_ref_len"), 0u);
    EXPECT_FALSE(Find("q931.call_ref")); // the dummy call reference has no value
    EXPECT_EQ(Number("q931.message_type"), 0x62u);
    Fields("02FF030802"); // ends inside the call reference
    EXPECT_TRUE(Find("q931"));
    EXPECT_FALSE(Find("q931.message_type"));
    Fields("02FF0308010505" "70FF8131"); // element longer than the frame
    EXPECT_EQ(FieldText(*Find("q931.called_party_number.digits")), QStringLiteral("1"));
    EXPECT_TRUE(FieldText(*Find("q931.call_ref")).isEmpty()); // not a string
}

} // namespace
