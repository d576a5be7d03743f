/*
 * Reads a subject from "id", "name" and "longName" through JsonObject, and writes those three keys
 * back in that order.
 */
#include "data/pennalomodels/subject_model.h"

namespace pennalo {

SubjectModel SubjectModel::fromJson(const Json& json) {
  JsonObject o(json);
  return {o.integer("id"), o.string("name"), o.string("longName")};
}

Json SubjectModel::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["longName"] = longName;
  return j;
}

}  // namespace pennalo
