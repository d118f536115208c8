/*
 * Checks TSet over an enum: building it from a list, membership, Include and Exclude, and the +, -
 * and * operators as union, difference and intersection.
 */
#include "base/EnumSet.h"

#include <gtest/gtest.h>

namespace {

// opLast = 63 means the set has to hold a member whose value is 63.
enum TOption { opA, opB, opC, opLast = 63 };

TEST(EnumSetTest, MembershipAndSetAlgebra) {
  TSet<TOption> set{opA, opLast};
  EXPECT_TRUE(set.Contains(opA));
  EXPECT_TRUE(set.Contains(opLast));
  EXPECT_FALSE(set.Contains(opB));
  set.Include(opB);
  set.Exclude(opA);
  EXPECT_EQ(set, (TSet<TOption>{opB, opLast}));
  EXPECT_EQ(set + TSet<TOption>{opC}, (TSet<TOption>{opB, opC, opLast}));
  EXPECT_EQ(set - TSet<TOption>{opB}, TSet<TOption>{opLast});
  EXPECT_EQ(set * (TSet<TOption>{opB, opC}), TSet<TOption>{opB});
  EXPECT_TRUE(TSet<TOption>().Empty());
  EXPECT_FALSE(set.Empty());
}

}  // namespace
