/*
 * Converts a SchulstundeModel to and from JSON key by key and gives its start and end as clock
 * times. Date-times are read with DateTime::parse and written with DateTime::toString(). The clock
 * texts are derived again from them on each call, and nothing is cached.
 */
#include "data/pennalomodels/schulstunde_model.h"

namespace pennalo {
namespace {

// Lets converted() apply DateTime::parse to the two date-time keys.
DateTime isoDate(const std::string& text) { return DateTime::parse(text); }

}  // namespace

SchulstundeModel SchulstundeModel::fromJson(const Json& json) {
  JsonObject o(json);
  SchulstundeModel s;
  s.id = o.integer("id");
  s.lessonId = o.integer("lessonId");
  s.startDateTime = o.converted("startDateTime", isoDate);
  s.endDateTime = o.converted("endDateTime", isoDate);
  s.schulStunde = o.integer("schulStunde");
  s.dayName = o.string("dayName");
  s.classID = o.integer("classID");
  s.teacherID = o.integer("teacherID");
  s.subjectID = o.integer("subjectID");
  s.roomID = o.integer("roomID");
  return s;
}

Json SchulstundeModel::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["lessonId"] = lessonId;
  j["startDateTime"] = startDateTime.toString();
  j["endDateTime"] = endDateTime.toString();
  j["schulStunde"] = schulStunde;
  j["dayName"] = dayName;
  j["classID"] = classID;
  j["teacherID"] = teacherID;
  j["subjectID"] = subjectID;
  j["roomID"] = roomID;
  return j;
}

// Taken from startDateTime through toHourMinute on each call, so a lesson starting at 07:55 gives
// "07:55".
std::string SchulstundeModel::stundeBeginn() const { return startDateTime.toHourMinute(); }

std::string SchulstundeModel::stundeEnde() const { return endDateTime.toHourMinute(); }

}  // namespace pennalo
