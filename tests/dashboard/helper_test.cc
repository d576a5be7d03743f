// The early-user check against the list built into the program.
#include "helper/helper.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace pennalo {
namespace {

TEST(HelperTest, EarlyUserListHasOneExcludedAndTwentyOneDistinctNames) {
  auto list = Helper::earlyUserList();
  ASSERT_EQ(list.size(), 22u);
  EXPECT_EQ(std::set<std::string_view>(list.begin(), list.end()).size(), 22u);
  // The excluded name stands first and gets no badge; every other one does.
  EXPECT_FALSE(Helper::checkIfVonAnfangAnDabei(list.front()));
  for (std::size_t i = 1; i < list.size(); ++i)
    EXPECT_TRUE(Helper::checkIfVonAnfangAnDabei(list[i])) << list[i];
}

TEST(HelperTest, ComparisonIsExact) {
  // A demo account of the devserver is listed, so the demo shows the badge.
  EXPECT_TRUE(Helper::checkIfVonAnfangAnDabei("tim.kaiser"));
  struct Case {
    const char* username;
  } cases[] = {{"Tim.Kaiser"},
               {"TIM.KAISER"},
               {"tim.kaiser "},
               {" tim.kaiser"},
               {"tim.kaise"},
               {"lena.berger"},
               {""}};
  for (const auto& c : cases)
    EXPECT_FALSE(Helper::checkIfVonAnfangAnDabei(c.username)) << c.username;
  std::string excludedUpper(Helper::earlyUserList().front());
  excludedUpper[0] = static_cast<char>(std::toupper(excludedUpper[0]));
  EXPECT_FALSE(Helper::checkIfVonAnfangAnDabei(excludedUpper));
}

}  // namespace
}  // namespace pennalo
