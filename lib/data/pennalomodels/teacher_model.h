// TeacherModel: a teacher of the timetable (short name and last name).
// Strict JSON reader (JsonParseError naming the key); the writer keeps the
// key order shown.
#pragma once

#include <cstdint>
#include <string>

#include "utils/json_object.h"

namespace pennalo {

// {"id", "name", "lastName"}.
struct TeacherModel {
  std::int64_t id = 0;
  std::string name;
  std::string lastName;

  static TeacherModel fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const TeacherModel&) const = default;
};

}  // namespace pennalo
