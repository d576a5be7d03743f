// RoomModel: a room of the timetable (short and long name).
// Strict JSON reader (JsonParseError naming the key); the writer keeps the
// key order shown.
#pragma once

#include <cstdint>
#include <string>

#include "utils/json_object.h"

namespace pennalo {

// {"id", "name", "longName"}.
struct RoomModel {
  std::int64_t id = 0;
  std::string name;
  std::string longName;

  static RoomModel fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const RoomModel&) const = default;
};

}  // namespace pennalo
