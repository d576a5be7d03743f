// SubjectModel: a subject of the timetable (short and long name).
// Strict JSON reader (JsonParseError naming the key); the writer keeps the
// key order shown.
#pragma once

#include <cstdint>
#include <string>

#include "utils/json_object.h"

namespace pennalo {

// {"id", "name", "longName"}.
struct SubjectModel {
  std::int64_t id = 0;
  std::string name;
  std::string longName;

  static SubjectModel fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const SubjectModel&) const = default;
};

}  // namespace pennalo
