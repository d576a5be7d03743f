// KlasseModel: the class or upper-school year group of an account.
// Strict JSON reader (JsonParseError naming the key); the writer keeps the
// key order shown.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dates/date_time.h"
#include "utils/json_object.h"

namespace pennalo {

// {"id", "name", "expiration"}; "expiration" is an ISO 8601 date(-time),
// written as DateTime::toString() ("2024-07-31 00:00:00.000").
struct KlasseModel {
  std::int64_t id = 0;
  std::string name;
  DateTime expiration{1970};

  static KlasseModel fromJson(const Json& json);
  Json toJson() const;

  // An upper-school year group: the lower-cased name contains "js" or "jg".
  bool isJahrgangsstufe() const;

  bool operator==(const KlasseModel&) const = default;
};

}  // namespace pennalo
