/*
 * Reads a teacher from "id", "name" and "lastName" through JsonObject, and writes those three keys
 * back in that order.
 */
#include "data/pennalomodels/teacher_model.h"

namespace pennalo {

TeacherModel TeacherModel::fromJson(const Json& json) {
  JsonObject o(json);
  return {o.integer("id"), o.string("name"), o.string("lastName")};
}

Json TeacherModel::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["lastName"] = lastName;
  return j;
}

}  // namespace pennalo
