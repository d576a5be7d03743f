/*
 * Reads a PennaloUser from JSON, with the token passed in separately, and writes it back with the
 * token included. On read, the optional lists and the message go through optionalList and
 * optionalString; on write, listToJson turns each list that is none into JSON null.
 */
#include "data/pennalomodels/pennalo_user.h"

namespace pennalo {
namespace {

// A list that is none becomes null, and a present list, even an empty one, becomes an array of
// each element's toJson(), so none and empty stay apart on a round trip.
template <class T>
Json listToJson(const std::optional<std::vector<T>>& list) {
  if (!list) return nullptr;
  Json out = Json::array();
  for (const auto& item : *list) out.push_back(item.toJson());
  return out;
}

}  // namespace

PennaloUser PennaloUser::fromJson(const Json& json, std::string token) {
  JsonObject o(json);
  PennaloUser u;
  u.name = o.string("name");
  u.username = o.string("username");
  u.token = std::move(token);
  // "klasse" is parsed only when optional("klasse") gives something other than null; otherwise the
  // field stays none.
  if (o.optional("klasse") != nullptr)
    u.klasse = o.field("klasse", [](const Json& j) { return KlasseModel::fromJson(j); });
  u.untisRequired = o.boolean("untisRequired");
  u.teachers = o.optionalList("teachers",
                              [](const JsonObject& e) { return TeacherModel::fromJson(e.json()); });
  u.subjects = o.optionalList("subjects",
                              [](const JsonObject& e) { return SubjectModel::fromJson(e.json()); });
  u.personalSubjects = o.optionalList(
      "personal_subjects", [](const JsonObject& e) { return SubjectModel::fromJson(e.json()); });
  u.rooms =
      o.optionalList("rooms", [](const JsonObject& e) { return RoomModel::fromJson(e.json()); });
  u.message = o.optionalString("message");
  return u;
}

Json PennaloUser::toJson() const {
  Json j = Json::object();
  j["name"] = name;
  j["username"] = username;
  j["token"] = token;
  j["klasse"] = klasse ? klasse->toJson() : Json(nullptr);
  j["untisRequired"] = untisRequired;
  j["teachers"] = listToJson(teachers);
  j["subjects"] = listToJson(subjects);
  // "rooms" is written before "personal_subjects", the reverse of the order in which fromJson
  // reads them.
  j["rooms"] = listToJson(rooms);
  j["personal_subjects"] = listToJson(personalSubjects);
  j["message"] = message ? Json(*message) : Json(nullptr);
  return j;
}

// With no blank, find gives npos and the whole name is returned; "Ab Cd Ef" gives "Ab", and an
// empty name gives "".
std::string PennaloUser::firstName() const { return name.substr(0, name.find(' ')); }

}  // namespace pennalo
