// SchulstundeModel: one lesson of the week timetable. Every key is required
// and has the field's name. Date-times are read as ISO 8601 and written as
// DateTime::toString() ("2023-09-11 07:55:00.000", "Z" for UTC values).
#pragma once

#include <cstdint>
#include <string>

#include "platform/dates/date_time.h"
#include "utils/json_object.h"

namespace pennalo {

struct SchulstundeModel {
  std::int64_t id = 0;
  std::int64_t lessonId = 0;
  DateTime startDateTime{1970};
  DateTime endDateTime{1970};
  std::int64_t schulStunde = 0;
  std::string dayName;
  std::int64_t classID = 0;
  std::int64_t teacherID = 0;
  std::int64_t subjectID = 0;
  std::int64_t roomID = 0;

  static SchulstundeModel fromJson(const Json& json);
  // Keys in the order of the fields above.
  Json toJson() const;

  // Start and end time as "HH:mm".
  std::string stundeBeginn() const;
  std::string stundeEnde() const;

  bool operator==(const SchulstundeModel&) const = default;
};

}  // namespace pennalo
