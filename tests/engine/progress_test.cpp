/*
 * Captures what mox::progressmeter writes to stderr and compares it, character for character, with
 * bars written out by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/mox.h"

namespace {

std::string bar(long cur, long total) {
    testing::internal::CaptureStderr();
    mox::progressmeter(cur, total, "L");
    return testing::internal::GetCapturedStderr();
}

TEST(Progressmeter, DrawsStarsDotsAndRoundedPercent) {
    struct Case { long cur, total; const char* expected; };
    // cur counts from 0: {1, 3} draws 2 / 3, so 20 of 30 stars and 66.7 rounded to 67%. A cur past
    // the end keeps the bar full; a total of 0 pairs an empty bar with 100%.
    const Case cases[] = {
        {49, 100, "\rL |***************...............|  50% "},
        {0, 3, "\rL |**********....................|  33% "},
        {1, 3, "\rL |********************..........|  67% "},
        {2, 3, "\rL |******************************| 100% "},
        {7, 3, "\rL |******************************| 100% "},
        {-3, -3, "\rL |******************************| 100% "},
        {0, 0, "\rL |..............................| 100% "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cur) + "/" + std::to_string(c.total));
        EXPECT_EQ(bar(c.cur, c.total), c.expected);
    }
}

}  // namespace
