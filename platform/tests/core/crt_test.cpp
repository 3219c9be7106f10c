// The runtime's pseudo-random sequence: the values the Microsoft C runtime
// gives, per thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "winport/msvcrt.h"

namespace {

std::vector<int> Draw(int count) {
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(msvcrt_rand());
  return values;
}

TEST(MsvcrtRand, SequencesOfKnownSeeds) {
  struct Case {
    unsigned seed;
    std::vector<int> first;
  };
  const Case cases[] = {
      {1, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}},
      {0, {38, 7719, 21238, 2437, 8855, 11797, 8365, 32285, 10450, 30612}},
      {0xFFFFFFFFu, {35, 29739, 3374, 11141, 31308, 7870, 5253, 2445, 26706, 3992}},
  };
  for (const Case& c : cases) {
    msvcrt_srand(c.seed);
    EXPECT_EQ(Draw(10), c.first) << "seed " << c.seed;
  }
}

TEST(MsvcrtRand, EachThreadStartsFromSeedOne) {
  msvcrt_srand(12345);
  msvcrt_rand();
  std::vector<int> other;
  std::thread([&] { other = Draw(3); }).join();
  EXPECT_EQ(other, (std::vector<int>{41, 18467, 6334}));
  msvcrt_srand(1);
  EXPECT_EQ(Draw(3), other);
}

TEST(MsvcrtRand, StaysInRange) {
  msvcrt_srand(7);
  for (int value : Draw(100000)) {
    ASSERT_GE(value, 0);
    ASSERT_LE(value, MSVCRT_RAND_MAX);
  }
}

}  // namespace
