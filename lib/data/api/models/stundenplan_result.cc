/*
 * Converts the timetable between JSON and StundenplanModel. Parsing reads the five weekday lists
 * into lesson models, and writing turns each day back into an array of lesson objects.
 */
#include "data/api/models/stundenplan_result.h"

namespace pennalo {
namespace {

// An empty day gives an empty array, not a missing key.
Json dayToJson(const std::vector<SchulstundeModel>& day) {
  Json out = Json::array();
  for (const auto& s : day) out.push_back(s.toJson());
  return out;
}

}  // namespace

StundenplanResult StundenplanResult::parseJson(const Json& json) {
  JsonObject o(json);
  // Each list element arrives as a JsonObject, and its raw Json goes to
  // SchulstundeModel::fromJson.
  auto read = [](const JsonObject& e) { return SchulstundeModel::fromJson(e.json()); };
  auto mo = o.list("montag", read);
  auto di = o.list("dienstag", read);
  auto mi = o.list("mittwoch", read);
  auto dn = o.list("donnerstag", read);
  auto fr = o.list("freitag", read);
  return {
      StundenplanModel(std::move(mo), std::move(di), std::move(mi), std::move(dn), std::move(fr))};
}

Json StundenplanResult::toJson() const {
  Json j = Json::object();
  j["montag"] = dayToJson(stundenplan.montag);
  j["dienstag"] = dayToJson(stundenplan.dienstag);
  j["mittwoch"] = dayToJson(stundenplan.mittwoch);
  j["donnerstag"] = dayToJson(stundenplan.donnerstag);
  j["freitag"] = dayToJson(stundenplan.freitag);
  return j;
}

}  // namespace pennalo
