/*
 * Reads a room from "id", "name" and "longName" through JsonObject, and writes those three keys
 * back in that order.
 */
#include "data/pennalomodels/room_model.h"

namespace pennalo {

RoomModel RoomModel::fromJson(const Json& json) {
  JsonObject o(json);
  return {o.integer("id"), o.string("name"), o.string("longName")};
}

Json RoomModel::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["longName"] = longName;
  return j;
}

}  // namespace pennalo
