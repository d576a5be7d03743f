// Small app-wide checks that belong to no feature.
#pragma once

#include <span>
#include <string_view>

namespace pennalo {

class Helper {
 public:
  // The number of names in the early-user list: one excluded name first,
  // then the names that get the badge.
  static constexpr std::size_t kEarlyUserListSize = 22;

  // True when `username` belongs to the school's early users: false for the
  // excluded name (the list's first entry), true for any of the other
  // entries, false otherwise. Exact, case-sensitive comparison.
  static bool checkIfVonAnfangAnDabei(std::string_view username);

  // The early-user list as built into this program (from the data file
  // named by PENNALO_EARLY_USERS_FILE at build time), excluded name first.
  static std::span<const std::string_view> earlyUserList();
};

}  // namespace pennalo
