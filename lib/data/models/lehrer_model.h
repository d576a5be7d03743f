// LehrerModel: a teacher of the previous app generation.
#pragma once

#include <cstdint>
#include <string>

#include "utils/json_object.h"

namespace pennalo::legacy {

struct LehrerModel {
  std::int64_t id = 0;
  std::string vorname;
  std::string nachname;
  std::string email;

  // {"id", "vorname", "nachname", "email"}, all required, written in that order.
  static LehrerModel fromJson(const Json& json);
  Json toJson() const;
  // vorname, a blank, nachname.
  std::string toString() const;

  bool operator==(const LehrerModel&) const = default;
};

}  // namespace pennalo::legacy
