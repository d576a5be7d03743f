#include "helper/helper.h"

#include <algorithm>
#include <array>

namespace pennalo {

// Generated at build time from the early-user data file (early_users.cmake).
extern const std::array<std::string_view, Helper::kEarlyUserListSize> kEarlyUserList;

bool Helper::checkIfVonAnfangAnDabei(std::string_view username) {
  // The excluded name stands in the list too; it is answered first.
  if (username == kEarlyUserList.front()) return false;
  return std::find(kEarlyUserList.begin() + 1, kEarlyUserList.end(), username) !=
         kEarlyUserList.end();
}

std::span<const std::string_view> Helper::earlyUserList() { return kEarlyUserList; }

}  // namespace pennalo
