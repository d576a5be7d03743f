/*
 * Converts the Moodle course list to and from {"courses": [...]}, keeping the list order both
 * ways.
 */
#include "data/api/models/courses_result.h"

namespace pennalo {

CoursesResult CoursesResult::parseJson(const Json& json) {
  JsonObject o(json);
  return CoursesResult(
      o.list("courses", [](const JsonObject& e) { return MoodleCourse::fromJson(e.json()); }));
}

Json CoursesResult::toJson() const {
  Json list = Json::array();
  for (const auto& c : _moodleCourses) list.push_back(c.toJson());
  // Only the "courses" key is written, the same shape parseJson reads.
  Json j = Json::object();
  j["courses"] = std::move(list);
  return j;
}

}  // namespace pennalo
