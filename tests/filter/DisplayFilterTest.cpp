/*
 * Checks that compiled display filters select the same frames as the installed analyser. Every
 * expression in kSelectCases runs twice over four sample frames: once as field sets written by
 * hand from the analyser's results, and once as the fields the decoder collects from the same
 * octets. The hand-built and decoded fields must therefore agree on whatever the filters read. Bad
 * expressions are checked for their message and column, and for letting every frame through while
 * reading no field. Further tests cover suggestions for unknown names, character columns, nesting
 * limits, partial decisions and a runaway regular expression.
 */
#include "DisplayFilter.h"
#include "FrameFields.h"
#include "FrameFieldsBuilder.h"
#include "../TestNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;

// Four frames whose results were taken from the installed analyser (tshark)
// on the same frames as a capture.
struct TSampleFrames {
    // RELEASE with two causes, 16 and 17; call reference 5 with the flag set.
    TFrameFieldsBuilder a{"02810C0C0801854D08028290" "08028091"};
    // SETUP on the broadcast TEI, called number 123.
    TFrameFieldsBuilder b{"02FF0308010605" "04038090A31801896C0601803535353170" "04C1313233"};
    // TEI identity request: no layer 3.
    TFrameFieldsBuilder c{"FEFF030F7C5A01FF"};
    // DISCONNECT with cause 16 only.
    TFrameFieldsBuilder d{"00810A0A08010545" "08028090"};

    // Frame a gets two cause pairs as separate entries, which is what lets == and != give
    // different answers in the table.
    TSampleFrames()
    {
        a.Protocol("lapd", 0).Number("lapd.sapi", 0).Number("lapd.tei", 64).Protocol("q931", 4);
        // The call reference is a one-octet byte string, so it compares as 05, while the message
        // type 0x4D is a number.
        a.Number("q931.call_ref_flag", 1).Octets("q931.call_ref", "\x05").Number("q931.message_type", 0x4D);
        a.Number("q931.cause_location", 2).Number("q931.cause_value", 16);
        a.Number("q931.cause_location", 0).Number("q931.cause_value", 17);
        b.Protocol("lapd", 0).Number("lapd.sapi", 0).Number("lapd.tei", 127).Protocol("q931", 3);
        b.Number("q931.call_ref_flag", 0).Octets("q931.call_ref", "\x06").Number("q931.message_type", 0x05);
        // Digit fields are strings; 5551 is the value that the ^5+1$ case matches.
        b.Octets("q931.calling_party_number.digits", "5551").Octets("q931.called_party_number.digits", "123");
        // Frame c has no q931 entry, which is why every q931 condition leaves it out unless
        // negated.
        c.Protocol("lapd", 0).Number("lapd.sapi", 63).Number("lapd.tei", 127);
        d.Protocol("lapd", 0).Number("lapd.sapi", 0).Number("lapd.tei", 64).Protocol("q931", 4);
        d.Number("q931.call_ref_flag", 0).Octets("q931.call_ref", "\x05").Number("q931.message_type", 0x45);
        d.Number("q931.cause_location", 0).Number("q931.cause_value", 16);
    }
    // The letters of the frames that pass.
    std::string Passing(const TDisplayFilter& filter) const
    {
        // Letters are added in a, b, c, d order, so the result compares exactly with a case's
        // expected string.
        std::string letters;
        const std::pair<char, const TFrameFieldsBuilder*> frames[] = {{'a', &a}, {'b', &b}, {'c', &c}, {'d', &d}};
        for (const auto& [letter, frame] : frames)
            if (filter.Matches(frame->Fields()))
                letters += letter;
        return letters;
    }
};

struct TSelectCase {
    const char* expression;
    // The letters of the frames expected to pass, in a, b, c, d order.
    const char* passing;
};

class SelectTest : public testing::TestWithParam<TSelectCase> {};

TEST_P(SelectTest, SelectsWhatTheAnalyserSelects)
{
    // Built once and shared by every parameter instance.
    static const TSampleFrames frames;
    const TDisplayFilter filter = TDisplayFilter::Compile(GetParam().expression);
    ASSERT_TRUE(filter.IsValid()) << filter.Error();
    EXPECT_EQ(frames.Passing(filter), GetParam().passing);
}

// Frame a holds causes 16 and 17 and frame d holds only 16. So == 16 passes both, and != 16 fails
// both because each holds a 16. === 16 needs every value equal, so it passes d; ~= 16 needs one
// unequal, so it passes a. A frame without the field fails all of these, so c passes only the
// negated forms.
const TSelectCase kSelectCases[] = {
    // Presence of a layer and of a field.
    {"lapd", "abcd"},
    {"q931", "abd"},
    {"q931.cause_value", "ad"},
    {"q931.called_party_number.digits", "b"},
    {"", "abcd"},
    {"  ", "abcd"},
    // A field seen twice: == any, != all; both false when absent.
    {"q931.cause_value == 16", "ad"},
    {"q931.cause_value eq 16", "ad"},
    {"q931.cause_value != 16", ""},
    {"q931.cause_value == 17", "a"},
    {"q931.cause_value != 17", "d"},
    {"q931.cause_value ne 17", "d"},
    {"q931.cause_value === 16", "d"},
    {"q931.cause_value all_eq 16", "d"},
    {"q931.cause_value !== 16", "a"},
    {"q931.cause_value ~= 16", "a"},
    {"q931.cause_value > 16", "a"},
    {"q931.cause_value gt 16", "a"},
    {"q931.cause_value >= 17", "a"},
    {"q931.cause_value < 17", "ad"},
    {"q931.cause_value le 16", "ad"},
    {"!q931.cause_value == 16", "bc"},
    {"not q931.cause_value != 16", "abcd"},
    // Integers in decimal, hex and octal; sets and ranges.
    {"q931.cause_value == 0x10", "ad"},
    {"q931.cause_value == 020", "ad"},
    {"q931.message_type == 0x4d", "a"},
    {"q931.cause_value in {16, 17}", "ad"},
    {"q931.cause_value in {15..16}", "ad"},
    {"q931.cause_value in {0x10, 021}", "ad"},
    {"q931.cause_value in {17}", "a"},
    {"lapd.sapi >= 0 && lapd.sapi <= 63", "abcd"},
    // Booleans: any value but 0 is true.
    {"q931.call_ref_flag", "abd"},
    {"q931.call_ref_flag == 1", "a"},
    {"q931.call_ref_flag == 2", "a"},
    {"q931.call_ref_flag == True", "a"},
    {"q931.call_ref_flag == False", "bd"},
    // Byte strings, in every way of writing them, and a quoted string's octets.
    {"q931.call_ref == 05", "ad"},
    {"q931.call_ref == 5", "ad"},
    {"q931.call_ref == \"\\x05\"", "ad"},
    {"q931.call_ref > 05", "b"},
    {"q931.call_ref contains 06", "b"},
    {"q931 contains 08:01", "abd"},
    {"q931 contains 08-01-05", "d"},
    {"q931 contains 08.01.06", "b"},
    {"q931 contains 080105", "d"},
    {"q931 contains 08:01:85", "a"},
    {"q931 matches \"\\x08\\x01[\\x05\\x06]\"", "bd"},
    // Strings: quoted, raw, escaped, or a bare word taken as written.
    {"q931.called_party_number.digits == \"123\"", "b"},
    {"q931.called_party_number.digits == 123", "b"},
    {"q931.called_party_number.digits == r\"123\"", "b"},
    {"q931.called_party_number.digits == \"1\\x323\"", "b"},
    {"q931.called_party_number.digits == \"1\\0623\"", "b"},
    {"q931.called_party_number.digits == 31:32:33", ""},
    {"q931.called_party_number.digits contains \"2\"", "b"},
    {"q931.called_party_number.digits contains \"4\"", ""},
    {"q931.called_party_number.digits > \"1\"", "b"},
    {"q931.called_party_number.digits in {\"123\", \"9\"}", "b"},
    {"q931.called_party_number.digits in {123, 9}", "b"},
    {"q931.called_party_number.digits matches \"^1\"", "b"},
    {"q931.called_party_number.digits matches \"(?i)^1\"", "b"},
    {"q931.called_party_number.digits ~ \"3$\"", "b"},
    {"q931.called_party_number.digits matches \"^2\"", ""},
    {"q931.calling_party_number.digits matches \"^5+1$\"", "b"},
    // Logic: and binds tighter than or; words and symbols alike.
    {"lapd.sapi == 0 and not q931 or lapd.tei == 127", "bc"},
    {"lapd.sapi == 0 && !q931 || lapd.tei == 127", "bc"},
    {"lapd.tei==127&&lapd.sapi==0", "b"},
    {"lapd.sapi == 0 and (q931.cause_value == 17 or lapd.tei == 127)", "ab"},
    {"!(lapd.tei == 127)", "ad"},
    {"not not lapd.tei == 127", "bc"},
    {"((q931))", "abd"},
};

// Each instance is named from its expression and its index.
INSTANTIATE_TEST_SUITE_P(Table, SelectTest, testing::ValuesIn(kSelectCases),
                         [](const auto& p) { return CaseName(p.param.expression, p.index); });

// The same frames through the decoder's own fields: what the analyser
// selects, the decoder's fields select.
struct TDecodedFrames {
    // Members initialise in declaration order, so octets is filled before the constructor body
    // collects from it; the fields point into octets, which keeps its data for the frame's life.
    struct TFrame {
        QByteArray octets;
        std::unique_ptr<TFrameFields> fields = std::make_unique<TFrameFields>();
        explicit TFrame(const char* hex) : octets(QByteArray::fromHex(hex))
        {
            CollectFields(reinterpret_cast<const uint8_t*>(octets.constData()), uint32_t(octets.size()), *fields);
        }
    };
    // Same octets as TSampleFrames, so both tables are held to the same expected letters.
    TFrame a{"02810C0C0801854D08028290" "08028091"};
    TFrame b{"02FF0308010605" "04038090A31801896C0601803535353170" "04C1313233"};
    TFrame c{"FEFF030F7C5A01FF"};
    TFrame d{"00810A0A08010545" "08028090"};

    std::string Passing(const TDisplayFilter& filter) const
    {
        std::string letters;
        const std::pair<char, const TFrame*> frames[] = {{'a', &a}, {'b', &b}, {'c', &c}, {'d', &d}};
        for (const auto& [letter, frame] : frames)
            if (filter.Matches(*frame->fields))
                letters += letter;
        return letters;
    }
};

class DecodedSelectTest : public testing::TestWithParam<TSelectCase> {};

TEST_P(DecodedSelectTest, SelectsWhatTheAnalyserSelects)
{
    // Collected once for all instances.
    static const TDecodedFrames frames;
    const TDisplayFilter filter = TDisplayFilter::Compile(GetParam().expression);
    ASSERT_TRUE(filter.IsValid()) << filter.Error();
    EXPECT_EQ(frames.Passing(filter), GetParam().passing);
}

INSTANTIATE_TEST_SUITE_P(Table, DecodedSelectTest, testing::ValuesIn(kSelectCases),
                         [](const auto& p) { return CaseName(p.param.expression, p.index); });

struct TErrorCase {
    const char* expression;
    const char* error;
    // A 1-based character position, the same number the message ends with.
    size_t column;
};

class ErrorTest : public testing::TestWithParam<TErrorCase> {};

// Checks the message and its column, then that a failed filter lets all four sample frames
// through.
TEST_P(ErrorTest, NamesThePositionAndWhatWasExpected)
{
    const TDisplayFilter filter = TDisplayFilter::Compile(GetParam().expression);
    EXPECT_FALSE(filter.IsValid());
    EXPECT_EQ(filter.Error(), GetParam().error);
    EXPECT_EQ(filter.ErrorColumn(), GetParam().column);
    // A bad expression filters nothing.
    static const TSampleFrames frames;
    EXPECT_EQ(frames.Passing(filter), "abcd");
    // A failed compile asks for no fields.
    EXPECT_TRUE(filter.Fields().empty());
}

// Columns count characters from 1: in 'q931.cause_value ==' the name fills 16 and the space 17, so
// '==' sits at 18. 18446744073709551616 is 2^64, one past the largest 64-bit unsigned value.
const TErrorCase kErrorCases[] = {
    {"q931.cause_value ==", "expected a value after '==' at column 18", 18},
    {"q931.cause_value == && lapd", "expected a value after '==' at column 18", 18},
    {"q931.cause_value == )", "expected a value after '==' at column 18", 18},
    {"q931.cause_value == 16 17", "expected '&&', '||' or the end after '16' at column 21", 21},
    {"(q931.cause_value == 16", "expected ')' after '16' at column 22", 22},
    {"q931 &&", "expected a field or protocol name after '&&' at column 6", 6},
    {"q931 and or lapd", "expected a field or protocol name after 'and' at column 6", 6},
    {"== 16", "expected a field or protocol name at column 1", 1},
    {"16 == q931.cause_value", "unknown field '16' at column 1", 1},
    {"()", "expected a field or protocol name after '(' at column 1", 1},
    {"!", "expected a field or protocol name after '!' at column 1", 1},
    {"q931.cause_value in 16", "expected '{' after 'in' at column 18", 18},
    {"q931.cause_value in {}", "expected a value after '{' at column 21", 21},
    {"q931.cause_value in {16, }", "expected a value after ',' at column 24", 24},
    {"q931.cause_value in {16 17}", "expected ',' or '}' after '16' at column 22", 22},
    {"q931.cause_value in {16..}", "expected a value after '..' at column 24", 24},
    {"q931.called_party_number.digits matches 12",
     "expected a regular expression in double quotes after 'matches' at column 33", 33},
    {"q931.called_party_number.digits matches \"[\"",
     "invalid regular expression at column 41: missing terminating ] for character class (at offset 1 of the "
     "pattern)", 41},
    {"q931.called_party_number.digits == \"12", "expected '\"' to end the string at column 36", 36},
    {"q931.called_party_number.digits == \"1\\q\"", "unknown escape '\\q' in the string at column 38", 38},
    {"lapd.sapi = 0", "unexpected character '=' at column 11", 11},
    {"lapd.sapi == 0 § 1", "unexpected character '§' at column 16", 16},
    // Types.
    {"q931.cause_value == \"16\"",
     "cannot compare 'q931.cause_value' (unsigned integer) with the string \"16\" at column 21", 21},
    {"q931.called_party_number.digits < 16",
     "cannot compare 'q931.called_party_number.digits' (string) with the number 16 using '<' at column 35", 35},
    {"lapd.sapi == 0x", "'0x' is not a valid unsigned integer for 'lapd.sapi' at column 14", 14},
    {"lapd.sapi == 09", "'09' is not a valid unsigned integer for 'lapd.sapi' at column 14", 14},
    {"lapd.sapi == 1e3", "'1e3' is not a valid unsigned integer for 'lapd.sapi' at column 14", 14},
    {"lapd.sapi == -1", "'-1' is not a valid unsigned integer for 'lapd.sapi' at column 14", 14},
    {"lapd.sapi == 18446744073709551616",
     "'18446744073709551616' is not a valid unsigned integer for 'lapd.sapi' at column 14", 14},
    {"q931.cause_value == 1:2", "'1:2' is not a valid unsigned integer for 'q931.cause_value' at column 21", 21},
    {"q931.call_ref == 012", "'012' is not a byte string (as 08:01:05) for 'q931.call_ref' at column 18", 18},
    {"q931.call_ref == 01::02", "'01::02' is not a byte string (as 08:01:05) for 'q931.call_ref' at column 18", 18},
    {"q931.call_ref_flag == maybe",
     "'maybe' is not a valid boolean for 'q931.call_ref_flag' (0, 1, True or False) at column 23", 23},
    {"q931.cause_value contains 1",
     "'contains' does not apply to 'q931.cause_value' (unsigned integer) at column 1", 1},
    {"lapd.tei matches \"1\"", "'matches' does not apply to 'lapd.tei' (unsigned integer) at column 1", 1},
    {"q931.cause_value == lapd.sapi",
     "cannot compare two fields: 'lapd.sapi' is a field, not a value, at column 21", 21},
};

INSTANTIATE_TEST_SUITE_P(Table, ErrorTest, testing::ValuesIn(kErrorCases),
                         [](const auto& p) { return CaseName(p.param.expression, p.index); });

TEST(DisplayFilterTest, UnknownFieldIsNamedWithTheClosestKeys)
{
    const TDisplayFilter typo = TDisplayFilter::Compile("lapd && q931.cuase_value == 16");
    EXPECT_THAT(typo.Error(), testing::StartsWith("unknown field 'q931.cuase_value' at column 9; did you mean '"));
    EXPECT_THAT(typo.Error(), HasSubstr("'q931.cause_value'"));
    // Column 9 is the first character after 'lapd && ', which is eight characters long.
    EXPECT_EQ(typo.ErrorColumn(), 9u);

    // A key's beginning suggests the keys that continue it.
    const TDisplayFilter start = TDisplayFilter::Compile("q931.cause");
    // A bare prefix is an unknown field too, and its message offers the keys that continue it,
    // ending with a question.
    EXPECT_THAT(start.Error(), HasSubstr("'q931.cause_value'"));
    EXPECT_THAT(start.Error(), HasSubstr("'q931.cause_location'"));
    EXPECT_THAT(start.Error(), testing::EndsWith("'?"));

    // Nothing close: no suggestion at all.
    EXPECT_EQ(TDisplayFilter::Compile("frobnicate").Error(), "unknown field 'frobnicate' at column 1");
}

TEST(DisplayFilterTest, ColumnsCountCharactersNotOctets)
{
    // "ü" is two octets of UTF-8 but one column.
    const TDisplayFilter filter = TDisplayFilter::Compile("q931.called_party_number.digits == \"ü\" &&");
    // The name fills 31 characters, so ' == ' brings the opening quote to 36, ü is 37, the closing
    // quote 38 and '&&' 40; counting octets would give 41.
    EXPECT_EQ(filter.Error(), "expected a field or protocol name after '&&' at column 40");
}

TEST(DisplayFilterTest, NestingIsBoundedAndSaysSo)
{
    // Two hundred open parentheses exceed the nesting limit, and three hundred '!' are rejected
    // the same way.
    std::string deep(200, '(');
    deep += "lapd";
    deep += std::string(200, ')');
    const TDisplayFilter filter = TDisplayFilter::Compile(deep);
    EXPECT_THAT(filter.Error(), testing::StartsWith("expression nested too deeply at column "));

    const std::string nots = std::string(300, '!') + "lapd";
    EXPECT_THAT(TDisplayFilter::Compile(nots).Error(), testing::StartsWith("expression nested too deeply"));

    // A long flat chain is no nesting.
    std::string chain = "lapd";
    for (int i = 0; i < 500; ++i)
        chain += " || lapd.tei == " + std::to_string(i);
    // Five hundred || terms at one level compile, so the limit is on depth, not length.
    EXPECT_TRUE(TDisplayFilter::Compile(chain).IsValid());
}

TEST(DisplayFilterTest, ReportsTheFieldsItReads)
{
    const TDisplayFilter filter = TDisplayFilter::Compile("q931 && (q931.cause_value == 16 || q931.cause_value in {1})");
    ASSERT_TRUE(filter.IsValid());
    // Each field read is listed once, in order of first use: q931.cause_value appears twice in the
    // text but only once here.
    EXPECT_EQ(filter.Fields(), (std::vector<TFieldId>{FieldIdOf("q931"), FieldIdOf("q931.cause_value")}));
    // Blank text is an empty filter, while any condition makes it non-empty.
    EXPECT_TRUE(TDisplayFilter::Compile(" ").IsEmpty());
    EXPECT_FALSE(filter.IsEmpty());
}

TEST(DisplayFilterTest, SignedValuesOrderAsSignedAndAProtocolWithoutAFrameIsEmpty)
{
    // No signed key need exist: test through a hand-made value on the first
    // signed field when there is one.
    for (TFieldId id = 0; id < FieldRegistry().size(); ++id) {
        if (FieldDef(id).type != TFieldType::Signed)
            continue;
        const std::string key(FieldDef(id).key);
        TFrameFields fields;
        fields.Clear(nullptr, 0);
        // uint64_t(-5) holds -5 in two's complement; read as signed it is below -4 and not above
        // 0.
        fields.Add({.number = uint64_t(-5), .id = id});
        EXPECT_TRUE(TDisplayFilter::Compile(key + " < -4").Matches(fields));
        EXPECT_TRUE(TDisplayFilter::Compile(key + " == -5").Matches(fields));
        EXPECT_FALSE(TDisplayFilter::Compile(key + " > 0").Matches(fields));
        // Only the first signed field is tried; with none in the registry, only the protocol part
        // below runs.
        break;
    }
    TFrameFields fields;
    fields.Clear(nullptr, 0);
    // Cleared with no frame, the protocol's range covers no octets: presence holds, contains 08
    // fails, and the empty string is still contained.
    fields.Add({.id = FieldIdOf("q931"), .offset = 4, .length = 10});
    EXPECT_TRUE(TDisplayFilter::Compile("q931").Matches(fields));
    EXPECT_FALSE(TDisplayFilter::Compile("q931 contains 08").Matches(fields));
    EXPECT_TRUE(TDisplayFilter::Compile("q931 contains \"\"").Matches(fields));
}

TEST(DisplayFilterTest, DecidesFromPartOfTheFieldsWhereThatIsEnough)
{
    // Only the row's own fields collected: a frame's field is undecided.
    TFrameFieldsBuilder row;
    row.Number("trace.number", 7).Octets("trace.direction", "T");
    const auto decide = [&](const char* expression) {
        // MatchesKnowing treats keys that start with the prefix as complete and others as unknown.
        // It gives true or false when the known fields settle the answer, and nullopt otherwise.
        return TDisplayFilter::Compile(expression).MatchesKnowing(row.Fields(), "trace.");
    };
    EXPECT_EQ(decide("trace.number == 7"), true);
    // False because the direction is T, so the && fails whatever q931 would be.
    EXPECT_EQ(decide("trace.direction == \"R\" && q931"), false);
    EXPECT_EQ(decide("q931 && trace.direction == \"R\""), false);
    EXPECT_EQ(decide("trace.direction == \"T\" || q931.cause_value == 16"), true);
    // Number 7 is outside 1..3, so the || rests on the unknown q931 and stays open.
    EXPECT_EQ(decide("q931 || trace.number in {1..3}"), std::nullopt);
    EXPECT_EQ(decide("trace.direction == \"T\" && q931"), std::nullopt);
    EXPECT_EQ(decide("!q931"), std::nullopt);
    // Number 7 > 5 makes the || true without lapd, and the ! turns that into false.
    EXPECT_EQ(decide("!(trace.number > 5 || lapd)"), false);
    EXPECT_EQ(decide(""), true);
    EXPECT_EQ(decide("q931.cause_value =="), true); // a bad filter filters nothing
    // With everything known it is the plain answer.
    const TDisplayFilter filter = TDisplayFilter::Compile("trace.direction == \"T\" && !q931");
    // An empty prefix marks every key known, so the answer equals that of Matches.
    EXPECT_EQ(filter.MatchesKnowing(row.Fields(), ""), filter.Matches(row.Fields()));
}

TEST(DisplayFilterTest, ARunawayRegularExpressionGivesUpInsteadOfHanging)
{
    TFrameFieldsBuilder frame;
    // Forty a's and then '!', which ^(a|a)*$ can never match; each a can be taken two ways, so
    // plain backtracking would try about 2^40 paths.
    frame.Octets("q931.called_party_number.digits", std::string(40, 'a') + "!");
    const TDisplayFilter filter = TDisplayFilter::Compile("q931.called_party_number.digits matches \"^(a|a)*$\"");
    ASSERT_TRUE(filter.IsValid()) << filter.Error();
    // Giving up counts as no match.
    EXPECT_FALSE(filter.Matches(frame.Fields()));
}

struct TRecogniseCase {
    const char* text;
    // True when the text should be compiled as a filter, false when it is words to search for.
    bool expression;
};

class RecogniseTest : public testing::TestWithParam<TRecogniseCase> {};

TEST_P(RecogniseTest, TellsAnExpressionFromWordsToSearchFor)
{
    EXPECT_EQ(LooksLikeFilterExpression(GetParam().text), GetParam().expression);
}

// Text that opens with a layer or field name counts as an expression, even when the name is
// misspelt after a known layer or the text is cut short. Words, digits, octets, a quoted name and
// an operator with no name before it do not.
const TRecogniseCase kRecogniseCases[] = {
    {"q931.cause_value == 16", true},
    {"q931", true},
    {"lapd.tei == 127 && !q931", true},
    {"q931.cause_value ==", true},      // a bad expression, shown as one
    {"q931.caus == 16", true},          // a mistyped field under a known layer
    {"(q931.cause_value == \"16", true}, // cut short inside a string
    {"SETUP", false},
    {"Normal call clearing", false},
    {"0301234", false},
    {"08 01 05", false},
    {"1.5 s", false},
    {"== 16", false},
    {"", false},
    {"\"q931\"", false},
};

INSTANTIATE_TEST_SUITE_P(Table, RecogniseTest, testing::ValuesIn(kRecogniseCases),
                         [](const auto& p) { return CaseName(p.param.text, p.index); });

} // namespace
