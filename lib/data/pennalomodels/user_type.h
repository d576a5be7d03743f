// The account kinds of the previous app generation (read and kept only).
// Stored form: the bare value name ("teachers"); text form: type name, a full
// stop and the value name ("UserType.teachers").
#pragma once

#include <string>
#include <string_view>

namespace pennalo {

enum class UserType { teachers, students };
enum class PermissionType { student, representative, teacher, admin, tavu };

std::string_view name(UserType value);
std::string_view name(PermissionType value);
std::string toString(UserType value);
std::string toString(PermissionType value);

// From the stored form; throws std::invalid_argument for an unknown name.
UserType userTypeFromName(std::string_view stored);
PermissionType permissionTypeFromName(std::string_view stored);

}  // namespace pennalo
