#include <gtest/gtest.h>

#include "common/random.h"

namespace qm {
namespace {

TEST(Random15, MatchesThePortableGenerator)
{
    // First draws of the C standard's example generator seeded with 1.
    Random15 r(1);
    EXPECT_EQ(r.next(), 16838);
    EXPECT_EQ(r.next(), 5758);
    EXPECT_EQ(r.next(), 10113);
}

TEST(Random15, RangeStaysInsideAndCoversTheEnds)
{
    Random15 r(42);
    bool low = false, high = false;
    for (int i = 0; i < 10000; ++i) {
        const int v = r.range(3, 7);
        ASSERT_GE(v, 3);
        ASSERT_LE(v, 7);
        low |= v == 3;
        high |= v == 7;
    }
    EXPECT_TRUE(low && high);
    EXPECT_EQ(r.range(5, 5), 5);
}

}  // namespace
}  // namespace qm
