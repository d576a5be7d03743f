// The class record of the previous app generation (not the KlasseModel of
// data/pennalomodels): {"name", "expiration" as yyyy-MM-dd, "id"}.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dates/date_time.h"
#include "utils/json_object.h"

namespace pennalo::legacy {

struct KlasseModel {
  std::int64_t id = 0;
  std::string name;
  DateTime expiration{1970};

  // "id" missing or null reads as 0; "name" a string; "expiration" a
  // "yyyy-MM-dd" date (local midnight). JsonParseError names the key.
  static KlasseModel fromJson(const Json& json);
  // Keys in the order "name", "expiration", "id".
  Json toJson() const;
  // "KlasseModel(" + name + ")".
  std::string toString() const;

  bool operator==(const KlasseModel&) const = default;
};

}  // namespace pennalo::legacy
