/*
 * Checks that a compiled display filter, once it has matched a hand-built LAPD/Q.931 frame, can
 * evaluate the same frame a thousand more times without the heap allocation count moving.
 */
#include "AllocationCount.h"
#include "DisplayFilter.h"
#include "FrameFieldsBuilder.h"

#include <gtest/gtest.h>

namespace {

TEST(FilterAllocationTest, EvaluatingTouchesNoHeap)
{
    TFrameFieldsBuilder frame{"02FF0308010605" "700481313233"};
    frame.Protocol("lapd", 0).Number("lapd.sapi", 0).Protocol("q931", 3).Octets("q931.call_ref", "\x06");
    frame.Number("q931.message_type", 5).Octets("q931.called_party_number.digits", "123");
    const TDisplayFilter filter = TDisplayFilter::Compile(
        "lapd.sapi in {0, 1..3} && q931 contains 08:01 && q931.call_ref == 06 && !(q931.cause_value != 16)"
        " || q931.called_party_number.digits matches \"^1(2|x)+3$\" && q931.message_type == 5"
        " && q931.called_party_number.digits contains \"23\" && q931.call_ref_flag == False");
    ASSERT_TRUE(filter.IsValid()) << filter.Error();
    // The first match runs before the count is read, so only the repeated evaluations fall inside
    // the measured window.
    ASSERT_TRUE(filter.Matches(frame.Fields()));
    const uint64_t before = AllocationCount();
    bool all = true;
    for (int i = 0; i < 1000; ++i)
        all = filter.Matches(frame.Fields()) && all;
    EXPECT_EQ(AllocationCount(), before);
    EXPECT_TRUE(all);
}

} // namespace
