// CoursesResult: the Moodle course list of one account, {"courses": [...]},
// in the order of the reply.
#pragma once

#include <vector>

#include "data/pennalomodels/moodle_course.h"
#include "utils/json_object.h"

namespace pennalo {

class CoursesResult {
 public:
  explicit CoursesResult(std::vector<MoodleCourse> courses) : _moodleCourses(std::move(courses)) {}

  static CoursesResult parseJson(const Json& json);
  static CoursesResult fromJson(const Json& json) { return parseJson(json); }
  Json toJson() const;

  const std::vector<MoodleCourse>& moodleCourses() const { return _moodleCourses; }

  bool operator==(const CoursesResult&) const = default;

 private:
  std::vector<MoodleCourse> _moodleCourses;
};

}  // namespace pennalo
