// FachModel: a subject of the previous app generation.
#pragma once

#include <cstdint>
#include <string>

#include "utils/json_object.h"

namespace pennalo::legacy {

struct FachModel {
  std::int64_t id = 0;
  std::string name;
  std::string kuerzel;  // the short name

  // {"id", "name", "kuerzel"}, all required.
  static FachModel fromJson(const Json& json);
  Json toJson() const;

  // Equal when id, name and kuerzel are equal.
  bool operator==(const FachModel&) const = default;
};

}  // namespace pennalo::legacy
