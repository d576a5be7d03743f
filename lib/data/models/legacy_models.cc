/*
 * Implements JSON reading and writing for the previous app generation's records and its school-day
 * enum. Readers go through JsonObject, and a wrong or missing key becomes a JsonParseError naming
 * that key. Writers build plain Json objects with the same keys. UnterrichtModel::fromJson
 * resolves its teacher and subject ids against lists that must already be parsed. It takes its
 * start and end times from a fixed table indexed by lesson number.
 */
#include <cstdio>
#include <stdexcept>

#include "data/models/fach_model.h"
#include "data/models/klasse_model.h"
#include "data/models/lehrer_model.h"
#include "data/models/unterricht_model.h"
#include "data/models/user_model.h"
#include "data/models/wochentag.h"

namespace pennalo::legacy {
namespace {

// name and wochentagFromText cast between these indices and Wochentag, so they rely on the enum's
// values 0 to 4 following this order.
constexpr std::string_view kDays[] = {"montag", "dienstag", "mittwoch", "donnerstag", "freitag"};

// Only A to Z are lowered, so "MONTAG" becomes "montag" while non-ASCII bytes stay unchanged.
std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Writes zero-padded yyyy-MM-dd; for example, year 5, month 3, day 7 gives "0005-03-07". The
// 32-byte buffer has room for any int year.
std::string yearMonthDay(const DateTime& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year(), d.month(), d.day());
  return text;
}

}  // namespace

// --- Wochentag ---------------------------------------------------------------

std::string_view name(Wochentag day) { return kDays[static_cast<int>(day)]; }

// For example, dienstag gives "Wochentag.dienstag".
std::string toString(Wochentag day) { return "Wochentag." + std::string(name(day)); }

Wochentag wochentagFromText(std::string_view text) {
  std::string lower = lowerAscii(std::string(text));
  // The match is case-insensitive, so "Freitag" and "FREITAG" both give index 4. Any other text,
  // including weekend names, throws std::invalid_argument.
  for (int i = 0; i < 5; ++i)
    if (kDays[i] == lower) return static_cast<Wochentag>(i);
  throw std::invalid_argument("not a school day: " + std::string(text));
}

// --- KlasseModel ---------------------------------------------------------------

KlasseModel KlasseModel::fromJson(const Json& json) {
  JsonObject object(json);
  KlasseModel klasse;
  klasse.id = object.optional("id") == nullptr ? 0 : object.integer("id");
  klasse.name = object.string("name");
  klasse.expiration = object.converted("expiration", DateTime::parseYearMonthDay);
  return klasse;
}

Json KlasseModel::toJson() const {
  Json json = Json::object();
  json["name"] = name;
  // This is the same form fromJson parses, so the date round-trips but the time of day is dropped.
  json["expiration"] = yearMonthDay(expiration);
  json["id"] = id;
  return json;
}

std::string KlasseModel::toString() const { return "KlasseModel(" + name + ")"; }

// --- UserModel -----------------------------------------------------------------

UserModel UserModel::fromJson(const Json& json) {
  JsonObject object(json);
  UserModel user;
  user.token = object.string("token");
  user.username = object.string("username");
  user.name = object.string("name");
  user.type = object.converted("type", [](const std::string& s) { return userTypeFromName(s); });
  // "klasse" must be present but may be null. The presence check comes first because operator[] on
  // a const Json with a missing key is undefined. A null value leaves klasse empty.
  if (!json.contains("klasse")) throw JsonParseError("klasse", "missing");
  if (!json["klasse"].is_null()) user.klasse = object.field("klasse", KlasseModel::fromJson);
  user.permission = object.converted(
      "permission", [](const std::string& s) { return permissionTypeFromName(s); });
  return user;
}

Json UserModel::toJson() const {
  Json json = Json::object();
  json["token"] = token;
  json["username"] = username;
  json["name"] = name;
  // type and permission are stored by their enum names, the form fromJson converts back through
  // userTypeFromName and permissionTypeFromName.
  json["type"] = std::string(pennalo::name(type));
  // An empty klasse is written as JSON null, which fromJson accepts as no class.
  json["klasse"] = klasse ? klasse->toJson() : Json();
  json["permission"] = std::string(pennalo::name(permission));
  return json;
}

// --- FachModel / LehrerModel -----------------------------------------------------

FachModel FachModel::fromJson(const Json& json) {
  JsonObject object(json);
  FachModel fach;
  fach.id = object.integer("id");
  fach.name = object.string("name");
  fach.kuerzel = object.string("kuerzel");
  return fach;
}

Json FachModel::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["name"] = name;
  json["kuerzel"] = kuerzel;
  return json;
}

LehrerModel LehrerModel::fromJson(const Json& json) {
  JsonObject object(json);
  LehrerModel lehrer;
  lehrer.id = object.integer("id");
  lehrer.vorname = object.string("vorname");
  lehrer.nachname = object.string("nachname");
  lehrer.email = object.string("email");
  return lehrer;
}

Json LehrerModel::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["vorname"] = vorname;
  json["nachname"] = nachname;
  json["email"] = email;
  return json;
}

// Joins the names with one space; for example, vorname "A" and nachname "B" give "A B".
std::string LehrerModel::toString() const { return vorname + " " + nachname; }

// --- UnterrichtModel -------------------------------------------------------------

std::pair<std::string, std::string> lessonTimes(std::int64_t stunde) {
  // Lesson 1, and any number outside 2 to 11 (including 0 and negatives), falls to the default and
  // gets 07:55 to 08:40.
  switch (stunde) {
    case 2:
      return {"08:45", "09:30"};
    case 3:
      return {"09:50", "10:35"};
    case 4:
      return {"10:40", "11:25"};
    case 5:
      return {"11:35", "12:20"};
    case 6:
      return {"12:25", "13:10"};
    case 7:
      return {"13:15", "14:00"};
    case 8:
      // Lesson 8 starts at 14:00, the minute lesson 7 ends, so there is no break between them.
      return {"14:00", "14:45"};
    case 9:
      return {"14:50", "15:35"};
    case 10:
      return {"15:45", "16:30"};
    case 11:
      return {"16:35", "17:20"};
    default:
      return {"07:55", "08:40"};
  }
}

UnterrichtModel UnterrichtModel::fromJson(const Json& json, const std::vector<FachModel>& subjects,
                                          const std::vector<LehrerModel>& teachers) {
  JsonObject object(json);
  UnterrichtModel entry;
  entry.id = object.integer("id");
  std::int64_t lehrerId = object.integer("lehrer_id");
  // An unknown teacher id is rejected rather than replaced, so the whole entry fails. With
  // duplicate ids, the first teacher in the list wins.
  auto lehrer = std::find_if(teachers.begin(), teachers.end(),
                             [&](const LehrerModel& l) { return l.id == lehrerId; });
  if (lehrer == teachers.end())
    throw JsonParseError("lehrer_id", "no teacher with the id " + std::to_string(lehrerId));
  entry.lehrer = *lehrer;
  std::int64_t fachId = object.integer("fach_id");
  auto fach = std::find_if(subjects.begin(), subjects.end(),
                           [&](const FachModel& f) { return f.id == fachId; });
  // An unknown subject id fails the entry the same way, naming "fach_id".
  if (fach == subjects.end())
    throw JsonParseError("fach_id", "no subject with the id " + std::to_string(fachId));
  entry.fach = *fach;
  entry.stunde = object.integer("stunde");
  // A missing or null "raum" becomes an empty string.
  entry.raum = object.optional("raum") == nullptr ? "" : object.string("raum");
  entry.wochentag = object.field("wochentag", [](const Json& value) {
    // A non-string value is turned into its JSON text before the day lookup; for example, 3
    // becomes "3" and is then rejected by wochentagFromText.
    return wochentagFromText(value.is_string() ? value.get<std::string>() : value.dump());
  });
  // The times come only from the lesson number. toJson does not write them, so they are recomputed
  // on every read.
  std::tie(entry.stundeBeginn_, entry.stundeEnde_) = lessonTimes(entry.stunde);
  return entry;
}

Json UnterrichtModel::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  // Only the teacher and subject ids are written, so reading the entry back needs the same lists
  // passed to fromJson.
  json["lehrer_id"] = lehrer.id;
  json["fach_id"] = fach.id;
  json["stunde"] = stunde;
  json["raum"] = raum;
  // The day is written lowercase, as in kDays; fromJson also accepts other letter cases.
  json["wochentag"] = std::string(name(wochentag));
  return json;
}

}  // namespace pennalo::legacy
