// UserModel: an account of the previous app generation, as kept in the
// legacy box "appSettings" under "tokens".
#pragma once

#include <optional>
#include <string>

#include "data/models/klasse_model.h"
#include "data/pennalomodels/user_type.h"
#include "utils/json_object.h"

namespace pennalo::legacy {

struct UserModel {
  std::string token;
  std::string username;
  std::string name;
  UserType type = UserType::students;
  std::optional<KlasseModel> klasse;
  PermissionType permission = PermissionType::student;

  // All keys required; "klasse" may be null; "type" and "permission" must
  // name a value of their enumeration. JsonParseError names the key.
  static UserModel fromJson(const Json& json);
  // "token", "username", "name", "type", "klasse", "permission".
  Json toJson() const;

  bool operator==(const UserModel&) const = default;
};

}  // namespace pennalo::legacy
