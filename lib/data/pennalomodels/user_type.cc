/*
 * Maps both enumerations to and from their stored names through two tables indexed by each
 * enumerator's underlying value.
 */
#include "data/pennalomodels/user_type.h"

#include <array>
#include <stdexcept>

namespace pennalo {
namespace {

// Entry order must match the enumerator order: name() indexes by the enumerator's value and the
// lookups cast the found index back, so teachers is 0 and students is 1.
constexpr std::array<std::string_view, 2> kUserTypes = {"teachers", "students"};
constexpr std::array<std::string_view, 5> kPermissionTypes = {"student", "representative",
                                                              "teacher", "admin", "tavu"};

}  // namespace

// at() throws std::out_of_range for a value outside the table instead of reading past its end.
std::string_view name(UserType value) { return kUserTypes.at(static_cast<std::size_t>(value)); }

std::string_view name(PermissionType value) {
  return kPermissionTypes.at(static_cast<std::size_t>(value));
}

std::string toString(UserType value) { return "UserType." + std::string(name(value)); }

std::string toString(PermissionType value) { return "PermissionType." + std::string(name(value)); }

// A linear, case-sensitive search: "students" gives UserType::students, while "Students" throws
// std::invalid_argument with the text in its message.
UserType userTypeFromName(std::string_view stored) {
  for (std::size_t i = 0; i < kUserTypes.size(); ++i)
    if (kUserTypes[i] == stored) return static_cast<UserType>(i);
  throw std::invalid_argument("unknown UserType: " + std::string(stored));
}

PermissionType permissionTypeFromName(std::string_view stored) {
  for (std::size_t i = 0; i < kPermissionTypes.size(); ++i)
    if (kPermissionTypes[i] == stored) return static_cast<PermissionType>(i);
  throw std::invalid_argument("unknown PermissionType: " + std::string(stored));
}

}  // namespace pennalo
