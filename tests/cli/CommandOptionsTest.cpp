/*
 * Checks ParseOptions and Usage against one small option table: a FILE positional, a path, a
 * ranged number, a text and a switch. A parameter table of argument lists states for each either
 * -1, meaning options come back, or the status the command would exit with, 0 for help and 2 for a
 * refusal. Further tests read back values, positionals and repeats, the -- end of options and
 * one-letter options. They also compare the exact help text Usage builds from the table.
 */
#include "CommandOptions.h"

#include "../TestNames.h"

#include <gtest/gtest.h>

namespace {

// Entries without a leading dash, such as FILE, describe positionals, and a null value name marks
// a switch. The Number entry accepts 1 to 10 inclusive, as the NumberAtLow and NumberAtHigh rows
// show, and the help text of --log holds a line break for Usage to indent.
constexpr TOption kOptions[] = {
    {"FILE", nullptr, "a file to read"},
    {"--log", "FILE", "the log\nsecond line", TOptionValue::Path, "needs a file name"},
    {"--count", "N", "how many", TOptionValue::Number, "needs a number from 1 to 10", 1, 10},
    {"--name", "NAME", "a name", TOptionValue::Text},
    {"--quiet", nullptr, "say less"},
};

// The trailing 2 matches the cases: two positionals parse and three are refused. The one-letter
// table below, which has -1 there, takes four.
constexpr TCommandSyntax kSyntax = {"probe", "Usage: probe\n\n", 10, kOptions, "\nExit status: 0.\n", 2};

// One row of the parameter table; name becomes the test's name.
struct TCase {
    const char* name;
    QStringList args;
    int status; // -1: parsed
};

class Parse : public ::testing::TestWithParam<TCase> {};

// Refusals print to standard error and help to standard output; the status
// and whether options came back are what the commands act on.
TEST_P(Parse, GivesStatusOrOptions)
{
    // status is read back only when parsing fails, so its starting value is never checked.
    int status = -1;
    const auto parsed = ParseOptions(kSyntax, GetParam().args, status);
    // Options must come back exactly when the row expects a negative status.
    EXPECT_EQ(parsed.has_value(), GetParam().status < 0);
    if (!parsed) {
        EXPECT_EQ(status, GetParam().status);
    }
}

// The rows pin down order and values. --help wins after good options, but an unknown option before
// it is refused first. The word after an option is its value even if it looks like an option. An
// empty path is refused but an empty text is taken. Out-of-range, negative, non-numeric and
// overlong numbers give 2. A single dash, and anything after --, are positionals.
const TCase kCases[] = {
    {"Nothing", {}, -1},
    {"Switch", {"--quiet"}, -1},
    {"Help", {"--help"}, 0},
    {"ShortHelp", {"-h"}, 0},
    {"HelpAfterGoodOptions", {"--quiet", "--help"}, 0},
    {"BadOptionBeforeHelp", {"--bogus", "--help"}, 2},
    {"UnknownOption", {"--bogus"}, 2},
    {"MissingValue", {"--log"}, 2},
    {"EmptyPath", {"--log", ""}, 2},
    {"EmptyText", {"--name", ""}, -1},
    {"ValueThatLooksLikeAnOption", {"--log", "--quiet"}, -1},
    {"NumberAtLow", {"--count", "1"}, -1},
    {"NumberAtHigh", {"--count", "10"}, -1},
    {"NumberBelow", {"--count", "0"}, 2},
    {"NumberAbove", {"--count", "11"}, 2},
    {"NegativeNumber", {"--count", "-3"}, 2},
    {"NotANumber", {"--count", "many"}, 2},
    {"HugeNumber", {"--count", "99999999999999999999999"}, 2},
    {"TwoPositionals", {"a", "b"}, -1},
    {"ThreePositionals", {"a", "b", "c"}, 2},
    {"DashIsPositional", {"-"}, -1},
    {"HelpAfterDoubleDash", {"--", "-h"}, -1},
};

// Each instance is named by CaseName from the row's name and index.
INSTANTIATE_TEST_SUITE_P(Table, Parse, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& row) { return CaseName(row.param.name, row.index); });

// Positionals may come before options, and after -- even --quiet is a positional, so Has reports
// it absent. An absent option gives an empty Value, and Number returns the given default, here 3,
// for an option that was not passed.
TEST(ParseOptions, DoubleDashEndsTheOptions)
{
    int status = -1;
    const auto parsed = ParseOptions(
        kSyntax, {"a", "--name", "x", "--count", "7", "--", "--quiet"}, status);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Values("--name"), QStringList({"x"}));
    EXPECT_EQ(parsed->Value("--name"), QStringLiteral("x"));
    EXPECT_EQ(parsed->positionals, QStringList({"a", "--quiet"}));
    EXPECT_EQ(parsed->Number("--count", 3), 7u);
    EXPECT_FALSE(parsed->Has("--quiet"));
    EXPECT_EQ(parsed->Value("--log"), QString());
    EXPECT_EQ(parsed->Number("--missing", 3), 3u);
}

// Values keeps every occurrence in order and Value returns the last, y; a switch given twice is
// recorded twice.
TEST(ParseOptions, RepeatedOptionsCollectEveryValue)
{
    int status = -1;
    const auto parsed = ParseOptions(kSyntax, {"--name", "x", "--quiet", "--name", "y", "--quiet"}, status);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Values("--name"), QStringList({"x", "y"}));
    EXPECT_EQ(parsed->Value("--name"), QStringLiteral("y"));
    EXPECT_EQ(parsed->Values("--quiet").size(), 2);
}

// A one-letter option where the table has one; any other "-x" stays a
// positional argument.
TEST(ParseOptions, OneLetterOptionOnlyWhereTheTableHasIt)
{
    // -Y takes the next word as its value even when that word is --quiet. -x and the lone dash,
    // which are not in this table, stay positionals, as does -Y after --. -Y with nothing after it
    // is refused with 2; with kSyntax, which lacks -Y, it is a plain positional.
    static constexpr TOption kShort[] = {{"-Y", "EXPR", "a filter", TOptionValue::Text}, {"--quiet", nullptr, "say less"}};
    static constexpr TCommandSyntax kShortSyntax = {"probe", "Usage: probe\n\n", 10, kShort, "", -1};
    int status = -1;
    auto parsed = ParseOptions(kShortSyntax, {"a", "-Y", "--quiet", "-x", "-", "--", "-Y"}, status);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Value("-Y"), QStringLiteral("--quiet"));
    EXPECT_FALSE(parsed->Has("--quiet"));
    EXPECT_EQ(parsed->positionals, QStringList({"a", "-x", "-", "-Y"}));
    EXPECT_FALSE(ParseOptions(kShortSyntax, {"-Y"}, status));
    EXPECT_EQ(status, 2);
    parsed = ParseOptions(kSyntax, {"-Y", "x"}, status); // no -Y in this table
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->positionals, QStringList({"-Y", "x"}));
}

// Names with their value names are padded to 10 characters, with two spaces before and after.
// --log FILE fills the width exactly, while --name NAME, at 11 characters, overflows and gets only
// the two spaces after it. Continued help lines start at column 14, under the first line's text.
TEST(Usage, AlignsTheRowsAndIndentsContinuedHelp)
{
    EXPECT_EQ(Usage(kSyntax), QStringLiteral("Usage: probe\n"
                                             "\n"
                                             "  FILE        a file to read\n"
                                             "  --log FILE  the log\n"
                                             "              second line\n"
                                             "  --count N   how many\n"
                                             "  --name NAME  a name\n"
                                             "  --quiet     say less\n"
                                             "\n"
                                             "Exit status: 0.\n"));
}

} // namespace
