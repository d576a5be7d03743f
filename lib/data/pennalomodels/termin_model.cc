/*
 * Maps TerminTyp to and from its stored name and converts a TerminModel to and from JSON, with the
 * dates as year-month-day text. Reading a type is lenient while writing uses name(), so an unknown
 * type reads as oeffentlich and is written back as "oeffentlich".
 */
#include "data/pennalomodels/termin_model.h"

namespace pennalo {
namespace {

DateTime isoDay(const std::string& text) { return DateTime::parseYearMonthDay(text); }

}  // namespace

// The oeffentlich case breaks out to the shared return, so any value outside the three named cases
// also yields "oeffentlich".
std::string_view name(TerminTyp typ) {
  switch (typ) {
    case TerminTyp::terminblocker:
      return "terminblocker";
    case TerminTyp::klassenarbeit:
      return "klassenarbeit";
    case TerminTyp::oeffentlich:
      break;
  }
  return "oeffentlich";
}

// Comparison is exact and case-sensitive, so "Klassenarbeit" or "" gives oeffentlich.
TerminTyp terminTypFromJson(std::string_view text) {
  if (text == "terminblocker") return TerminTyp::terminblocker;
  if (text == "klassenarbeit") return TerminTyp::klassenarbeit;
  return TerminTyp::oeffentlich;
}

TerminModel TerminModel::fromJson(const Json& json) {
  JsonObject o(json);
  TerminModel t;
  t.id = o.string("id");
  t.title = o.string("title");
  t.lehrer_kuerzel = o.string("lehrer_kuerzel");
  t.typ = terminTypFromJson(o.string("typ"));
  t.eigentuemer = o.string("eigentuemer");
  // Both dates are read with parseYearMonthDay and written with toYearMonthDay, so "2024-03-01"
  // keeps the same form on a round trip.
  t.start = o.converted("start", isoDay);
  t.end = o.converted("end", isoDay);
  return t;
}

Json TerminModel::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["title"] = title;
  j["lehrer_kuerzel"] = lehrer_kuerzel;
  j["typ"] = std::string(name(typ));
  j["eigentuemer"] = eigentuemer;
  j["start"] = start.toYearMonthDay();
  j["end"] = end.toYearMonthDay();
  return j;
}

}  // namespace pennalo
