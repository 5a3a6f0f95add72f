// A row's findings as fields that display filters reach.

#include "AnalysisRun.h"
#include "DisplayFilter.h"
#include "FindingFields.h"
#include "FrameFields.h"

#include <gtest/gtest.h>

namespace {

// Feeds two rows to an analysis run so that it reports one warning, on the second row, and decodes
// that row's frame into fields. Filters on expert fields match nothing until AddFindingFields adds
// the run's findings to the same field set. After that, severity compares by name, by quoted text
// or by number, and key, group and text can be joined with the frame's own fields. A severity name
// the filter does not know fails to compile.
TEST(FindingFields, FiltersReachTheFindingsOfARow)
{
    TAnalysisRun run;
    run.Row("12:00:00,000 T 00 81 00 00 08 01 01 05 04 03 80 90 A3 18 01 83");
    run.Row("12:00:00,100 R 02 81 00 02 08 01 81 5A 08 02 80 91");
    ASSERT_EQ(run.findings.size(), 1u); // busy: a warning on row 2
    const std::vector<uint8_t> frame = TAnalysisRun::Octets("02 81 00 02 08 01 81 5A 08 02 80 91");
    static TFrameFields fields;
    CollectFields(frame.data(), uint32_t(frame.size()), fields);
    const auto matches = [&](const char* text) {
        const TDisplayFilter filter = TDisplayFilter::Compile(text);
        EXPECT_TRUE(filter.IsValid()) << text << ": " << filter.Error();
        return filter.Matches(fields);
    };
    EXPECT_FALSE(matches("expert"));
    EXPECT_FALSE(matches("expert.severity >= note"));
    AddFindingFields(fields, run.findings);
    EXPECT_TRUE(matches("expert"));
    EXPECT_TRUE(matches("expert.severity >= warning"));
    EXPECT_TRUE(matches("expert.severity == \"warning\""));
    // A warning compares equal to 2, so the filter can order severities by number as well as by
    // name.
    EXPECT_TRUE(matches("expert.severity == 2"));
    EXPECT_FALSE(matches("expert.severity >= error"));
    EXPECT_TRUE(matches("expert.key == \"q931.cause.busy\""));
    EXPECT_TRUE(matches("expert.group == cause && q931.cause_value == 17"));
    EXPECT_TRUE(matches("expert.text contains \"busy\""));
    EXPECT_FALSE(TDisplayFilter::Compile("expert.severity >= fatal").IsValid());
}

} // namespace
