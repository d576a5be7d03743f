// RegisterResult: the server's reply to a registration. "token" (string),
// "moodleRequired" (must be a boolean; not kept) and "untisRequired"
// (boolean) are required.
#pragma once

#include <string>

#include "utils/json_object.h"

namespace pennalo {

struct RegisterResult {
  std::string token;
  bool untisRequired = false;

  static RegisterResult fromJson(const Json& json);
  bool operator==(const RegisterResult&) const = default;
};

// MigrationResult: the server's exchange of a legacy token, "username" and
// "token" (the new token), both required strings.
struct MigrationResult {
  std::string username;
  std::string token;

  static MigrationResult fromJson(const Json& json);
  bool operator==(const MigrationResult&) const = default;
};

}  // namespace pennalo
