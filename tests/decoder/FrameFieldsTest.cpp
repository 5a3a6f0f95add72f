// The named fields of decoded frames: every registry key set by a frame with
// its expected value, the fields-only path against the fields of the full
// decode, truncation marks, the row fields and the registry itself.

#include "DecodeFrames.h"
#include "FieldCases.h"
#include "FrameDecoder.h"
#include "ExpertFields.h"
#include "FrameFields.h"
#include "MemoryTree.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

namespace {

// The returned array owns the octets that collected fields point into, so a caller keeps it alive
// while the fields are read.
QByteArray Octets(const char* hex)
{
    return QByteArray::fromHex(hex);
}

void Collect(const QByteArray& octets, TFrameFields& fields)
{
    // Fills the given set afresh, replacing whatever an earlier call left, which is why one set
    // can be reused across frames; the size is narrowed to the 32 bits CollectFields takes.
    CollectFields(reinterpret_cast<const uint8_t*>(octets.constData()), uint32_t(octets.size()), fields);
}

// A value as the cases write it (see FieldCases.h).
std::string ValueText(const TField& field)
{
    // The format comes from the registry type of the field's id, so the same octets read as a
    // number or as text depending on the key: an unsigned 98 gives "98", two bytes 00 01 give
    // "00:01", and a protocol gives "" whatever range it spans.
    switch (FieldDef(field.id).type) {
    case TFieldType::Protocol:
        return {};
    case TFieldType::Unsigned:
    case TFieldType::Boolean:
        return std::to_string(field.number);
    case TFieldType::Signed:
        // Signed values share the unsigned number member; casting back turns 2^64-5 into -5.
        return std::to_string(int64_t(field.number));
    case TFieldType::String:
        return std::string(reinterpret_cast<const char*>(field.data), field.size);
    case TFieldType::Bytes:
        // toHex with ':' gives lowercase octets joined by colons, such as 18:03:0e in the cases.
        return QByteArray(reinterpret_cast<const char*>(field.data), field.size).toHex(':').toStdString();
    }
    // Reached only for a type value outside the listed enumerators.
    return {};
}

// Checks both directions: each row's expected value is among the fields of its key, and each
// registry key is named by some row, so a new key without a case fails here.
TEST(FrameFieldsTest, EveryRegistryKeyIsSetWithItsValue)
{
    std::set<std::string_view> covered;
    for (const TFieldCase& c : kFieldCases) {
        SCOPED_TRACE(std::string(c.key) + " in " + c.frame);
        const QByteArray octets = Octets(c.frame);
        // One set that every Collect refills, so nothing from the previous row survives.
        static TFrameFields fields;
        Collect(octets, fields);
        // Appended after decoding, because trace.* and expert.* keys come from these arguments,
        // not from frame octets.
        AddRowFields(fields, kCaseRowNumber, kCaseDirection, kCaseTime);
        AddExpertFields(fields, kCaseSeverity, kCaseGroup, kCaseKey, kCaseText);
        const TFieldId id = FieldIdOf(c.key);
        // A misspelt key in the table stops the row here rather than searching for kNoField.
        ASSERT_NE(id, kNoField);
        std::vector<std::string> seen;
        // Passing the previous match as the third argument moves to the next field with the same
        // id, so every occurrence is gathered and any of them may hold the expected value.
        for (const TField* f = FindField(fields, id); f; f = FindField(fields, id, f))
            seen.push_back(ValueText(*f));
        EXPECT_NE(std::find(seen.begin(), seen.end(), std::string(c.value)), seen.end())
            << "values seen: " << ::testing::PrintToString(seen);
        covered.insert(c.key);
    }
    // Each registry key that no row named is reported separately.
    for (const TFieldDef& def : FieldRegistry())
        EXPECT_TRUE(covered.count(def.key)) << def.key << " is set by no case";
}

TEST(FrameFieldsTest, RegistryKeysAreUniqueAndFound)
{
    std::set<std::string_view> keys;
    for (size_t i = 0; i < FieldRegistry().size(); ++i) {
        const TFieldDef& def = FieldRegistry()[i];
        EXPECT_TRUE(keys.insert(def.key).second) << def.key;
        // Ids are positions in the registry, so the key at index i must map back to id i; insert's
        // second member is false on a repeated key.
        EXPECT_EQ(FieldIdOf(def.key), TFieldId(i));
        EXPECT_FALSE(def.label.empty()) << def.key;
    }
    // An unknown key gives kNoField, the id the other tests assert against.
    EXPECT_EQ(FieldIdOf("q931.no_such_key"), kNoField);
}

// The fields-only path is the decoder itself without text: the same values,
// ranges and marks as the fields the full decode attaches to its nodes.
TEST(FrameFieldsTest, FieldsOnlyPathMatchesFullDecode)
{
    // The two lists are compared by index, so an extra, missing or reordered field shows up at the
    // first differing id.
    TMemoryTree tree;
    static TFrameFields fields;
    size_t compared = 0;
    for (const TTestFrame& frame : AllTestFrames()) {
        const auto length = uint32_t(frame.size());
        DecodeFrame(&tree, frame.data(), length);
        CollectFields(frame.data(), length, fields);
        const std::string hex = QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()))
                                    .toHex(' ')
                                    .toStdString();
        // A set overflow flag fails the frame before the counts are compared.
        ASSERT_FALSE(fields.overflow) << hex;
        ASSERT_EQ(fields.count, tree.Fields().size()) << hex;
        for (uint32_t i = 0; i < fields.count; ++i) {
            const TField& a = fields.values[i];
            const TField& b = tree.Fields()[i];
            // Fatal, since once one id differs every later index pairs unrelated fields.
            ASSERT_EQ(a.id, b.id) << hex << " field " << i;
            EXPECT_EQ(a.number, b.number) << hex << " " << FieldDef(a.id).key;
            EXPECT_EQ(a.offset, b.offset) << hex << " " << FieldDef(a.id).key;
            EXPECT_EQ(a.length, b.length) << hex << " " << FieldDef(a.id).key;
            EXPECT_EQ(a.truncated, b.truncated) << hex << " " << FieldDef(a.id).key;
            // Sizes must agree before memcmp reads that many octets from both values.
            ASSERT_EQ(a.size, b.size) << hex << " " << FieldDef(a.id).key;
            EXPECT_TRUE(a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0) << hex;
            // Every value lies inside the frame.
            EXPECT_LE(uint32_t(a.offset) + a.length, length) << hex << " " << FieldDef(a.id).key;
            ++compared;
        }
    }
    // A floor on compared fields, so a shrunken frame set or a decoder that yields few fields
    // fails instead of passing trivially.
    EXPECT_GT(compared, 10000u);
}

// A reader of some fields is given exactly those of the whole frame's, in the
// same order; one of the header's fields only needs no element decoded.
TEST(FrameFieldsTest, SelectedFieldsAreThoseOfTheWholeFrame)
{
    const auto ids = [](std::initializer_list<std::string_view> keys) {
        std::vector<TFieldId> list;
        for (const std::string_view key : keys)
            list.push_back(FieldIdOf(key));
        return list;
    };
    // Fields of the layer 2 and Q.931 headers, the TEI action, the row number and two protocols; a
    // selection of only these is header-only.
    const std::vector<TFieldId> header = ids({"lapd.sapi", "q931.message_type", "q931.call_ref", "tei.action",
                                              "trace.number", "q931", "lapd"});
    EXPECT_TRUE(TFieldSelection(header).HeaderOnly());
    // An empty list counts as header-only; a default-constructed selection does not.
    EXPECT_TRUE(TFieldSelection(std::vector<TFieldId>{}).HeaderOnly());
    EXPECT_FALSE(TFieldSelection().HeaderOnly());
    for (const char* key : {"q931.cause_value", "q931.information_element", "q932.ros.invoke_id",
                            "q931.called_party_number.digits"}) {
        std::vector<TFieldId> withElement = header;
        withElement.push_back(FieldIdOf(key));
        // Adding any one element field to the header list means elements must be decoded.
        EXPECT_FALSE(TFieldSelection(withElement).HeaderOnly()) << key;
    }
    // An id outside the registry selects every field.
    const TFieldSelection unknown(std::vector<TFieldId>{kNoField});
    EXPECT_FALSE(unknown.HeaderOnly());
    EXPECT_TRUE(unknown.Holds(FieldIdOf("q931.cause_value")));

    const std::vector<TFieldId> selections[] = {
        header,
        ids({"q931.cause_value", "lapd.tei"}),
        ids({"q931.called_party_number.digits", "q931.information_element", "q932.ros.invoke_id", "q931"}),
    };
    // Static sets reused across frames and selections; each CollectFields call refills them.
    static TFrameFields whole;
    static TFrameFields part;
    size_t kept = 0;
    size_t left = 0;
    for (const std::vector<TFieldId>& list : selections) {
        const TFieldSelection selection(list);
        for (const TTestFrame& frame : AllTestFrames()) {
            const auto length = uint32_t(frame.size());
            CollectFields(frame.data(), length, whole);
            CollectFields(frame.data(), length, part, selection);
            // next walks the part list in step with the whole list, so the selected fields must
            // come in the same order, and the check after the loop allows no others.
            uint32_t next = 0;
            for (const TField& value : whole.All()) {
                if (std::find(list.begin(), list.end(), value.id) == list.end()) {
                    ++left;
                    continue;
                }
                ASSERT_LT(next, part.count) << FieldDef(value.id).key;
                const TField& a = part.values[next++];
                EXPECT_EQ(a.id, value.id);
                EXPECT_EQ(a.number, value.number);
                // Compared as pointers: both decodes point into the same frame octets.
                EXPECT_EQ(a.data, value.data);
                EXPECT_EQ(a.offset, value.offset);
                EXPECT_EQ(a.length, value.length);
                EXPECT_EQ(a.size, value.size);
                EXPECT_EQ(a.truncated, value.truncated);
                ++kept;
            }
            EXPECT_EQ(next, part.count) << "only the selected fields";
        }
    }
    // Both floors make sure the selections kept many fields and dropped many, so the filtering is
    // really exercised.
    EXPECT_GT(kept, 1000u);
    EXPECT_GT(left, 1000u);
}

// Found by the fields fuzz target: a Facility element cut short by the end
// of the frame gave its operation a range as long as the BER length
// declared, past the frame's end.
TEST(FrameFieldsTest, RangesOfACutFacilityStayInsideTheFrame)
{
    const QByteArray octets =
        Octets("02810a0808018545080280901c1791a11402010302012430ffffffffffffff0601110a9300");
    static TFrameFields fields;
    Collect(octets, fields);
    TMemoryTree tree;
    DecodeFrame(&tree, reinterpret_cast<const uint8_t*>(octets.constData()), uint32_t(octets.size()));
    // The cut element must give the same fields on both paths before their ranges are checked.
    ASSERT_EQ(tree.Fields().size(), fields.count);
    // The operation field must be present, or the range checks below would say nothing about it.
    ASSERT_NE(FindField(fields, FieldIdOf("q932.ros.operation")), nullptr);
    for (const TField& field : fields.All())
        EXPECT_LE(uint32_t(field.offset) + field.length, uint32_t(octets.size())) << FieldDef(field.id).key;
    for (const TField& field : tree.Fields())
        EXPECT_LE(uint32_t(field.offset) + field.length, uint32_t(octets.size())) << FieldDef(field.id).key;
}

TEST(FrameFieldsTest, ValuesCutShortByTheFrameAreMarked)
{
    static TFrameFields fields;
    // The called number says eight octets, the frame ends after three digits.
    // The fields point into the frame: it has to outlive them.
    const QByteArray cut = Octets("02 FF 03 08 01 05 05 70 08 A1 30 33 30");
    Collect(cut, fields);
    const TField* digits = FindField(fields, FieldIdOf("q931.called_party_number.digits"));
    ASSERT_TRUE(digits);
    EXPECT_TRUE(digits->truncated);
    EXPECT_EQ(ValueText(*digits), "030");
    // Offset 10 plus length 3 is 13, the frame's whole size: the value stops at the last octet,
    // not eight octets further on.
    EXPECT_EQ(digits->offset, 10);
    EXPECT_EQ(digits->length, 3);
    // Whole values of the same element are not.
    EXPECT_FALSE(FindField(fields, FieldIdOf("q931.number_type"))->truncated);

    // A call reference of two octets with one in the frame.
    const QByteArray shortReference = Octets("02 FF 03 08 02 81");
    Collect(shortReference, fields);
    const TField* crv = FindField(fields, FieldIdOf("q931.call_ref"));
    ASSERT_TRUE(crv);
    EXPECT_TRUE(crv->truncated);
    // The single octet present is still given as the reference's value, and no message type
    // follows it.
    EXPECT_EQ(ValueText(*crv), "01");
    EXPECT_EQ(FindField(fields, FieldIdOf("q931.message_type")), nullptr);

    // A complete element is not.
    Collect(Octets("02 FF 03 08 01 05 05 70 04 A1 30 33 30"), fields);
    EXPECT_FALSE(FindField(fields, FieldIdOf("q931.called_party_number.digits"))->truncated);
}

TEST(FrameFieldsTest, ShortAndForeignFramesGiveWhatTheyHold)
{
    static TFrameFields fields;
    Collect(QByteArray(), fields);
    // An empty frame gives no fields at all, not even lapd.
    EXPECT_EQ(fields.count, 0u);
    Collect(Octets("02"), fields);
    // One octet is enough for the lapd protocol field but not for its sapi.
    EXPECT_TRUE(FindField(fields, FieldIdOf("lapd")));
    EXPECT_FALSE(FindField(fields, FieldIdOf("lapd.sapi")));
    // Another protocol discriminator: layer 2 only.
    Collect(Octets("02 FF 03 41 01 05 05"), fields);
    EXPECT_TRUE(FindField(fields, FieldIdOf("lapd.tei")));
    EXPECT_FALSE(FindField(fields, FieldIdOf("q931")));
    // A null frame pointer gives no fields, even with a nonzero length.
    CollectFields(nullptr, 5, fields);
    EXPECT_EQ(fields.count, 0u);
}

TEST(FrameFieldsTest, RowFieldsPointAtTheirText)
{
    static TFrameFields fields;
    Collect(Octets(fieldcases::kDisconnect), fields);
    // Counted before AddRowFields so that the added fields are measured on their own.
    const uint32_t before = fields.count;
    const std::string time = "23:59:59.999";
    AddRowFields(fields, 42, 'T', time);
    ASSERT_EQ(fields.count, before + 3);
    EXPECT_EQ(FindField(fields, FieldIdOf("trace.number"))->number, 42u);
    EXPECT_EQ(ValueText(*FindField(fields, FieldIdOf("trace.direction"))), "T");
    const TField* t = FindField(fields, FieldIdOf("trace.time"));
    // The time field points at the caller's string rather than at a copy, so that string must
    // outlive the fields.
    EXPECT_EQ(t->data, reinterpret_cast<const uint8_t*>(time.data()));
    EXPECT_EQ(ValueText(*t), time);
    // Another direction and no time: the number only.
    Collect(Octets(fieldcases::kDisconnect), fields);
    AddRowFields(fields, 1, '?', {});
    // Direction '?' and an empty time add neither field, which leaves only the number.
    EXPECT_EQ(fields.count, before + 1);
}

TEST(FrameFieldsTest, MemoryTreeNodesCarryTheirKeys)
{
    TMemoryTree tree;
    const QByteArray octets = Octets(fieldcases::kDisconnect);
    DecodeFrame(&tree, reinterpret_cast<const uint8_t*>(octets.constData()), uint32_t(octets.size()));
    // Nodes are looked up by the text they display; a positive id is required before At is used on
    // it.
    const TNodeId cause = tree.Find(QStringLiteral("16:Normal call clearing"));
    ASSERT_GT(cause, 0);
    EXPECT_EQ(tree.At(cause).key, FieldIdOf("q931.cause_value"));
    EXPECT_EQ(tree.At(tree.Find(QStringLiteral("SAPI: 0x00"))).key, FieldIdOf("lapd.sapi"));
    EXPECT_EQ(tree.At(tree.Find(QStringLiteral("IE: cause"))).key, FieldIdOf("q931.information_element"));
    // Lines that show no value carry none.
    EXPECT_EQ(tree.At(tree.Find(QStringLiteral("80 90 "))).key, kNoField);
    // Clear also empties the field list.
    tree.Clear();
    EXPECT_TRUE(tree.Fields().empty());
}

} // namespace
