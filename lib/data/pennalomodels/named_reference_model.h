// NamedReferenceModel: an entry of an account's reference lists that has a
// short and a long name — the rooms (RoomModel) and the subjects
// (SubjectModel) of the timetable. `Kind` only keeps the two apart as types.
// Strict JSON reader (JsonParseError naming the key); the writer keeps the
// key order shown.
#pragma once

#include <cstdint>
#include <string>

#include "utils/json_object.h"

namespace pennalo {

// {"id", "name", "longName"}.
template <class Kind>
struct NamedReferenceModel {
  std::int64_t id = 0;
  std::string name;
  std::string longName;

  static NamedReferenceModel fromJson(const Json& json) {
    JsonObject o(json);
    return {o.integer("id"), o.string("name"), o.string("longName")};
  }
  Json toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name;
    j["longName"] = longName;
    return j;
  }
  bool operator==(const NamedReferenceModel&) const = default;
};

}  // namespace pennalo
