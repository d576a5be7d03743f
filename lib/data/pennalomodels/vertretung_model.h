// The substitution plan's day and entry models.
//
// VertretungModel: one changed lesson. All eight keys are required; "datum"
// is "dd.MM.yyyy", read as local midnight. Two entries are equal when all
// fields are equal ("datum" by instant); the hash combines the field hashes
// by exclusive or, `entfall` contributing 1231 (true) or 1237 (false).
//
// VertretungsTagModel: one day. "text" is one JSON string whose lines are
// separated by the two characters backslash and "n"; an empty string has no
// lines. "vertretungen" is sorted with sortVertretung when read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/dates/date_time.h"
#include "utils/json_object.h"

namespace pennalo {

struct VertretungModel {
  std::string stunde;
  std::string fach;
  std::string raum;
  std::string text;
  bool entfall = false;
  std::string klasse;
  std::string tagName;
  DateTime datum{1970};

  static VertretungModel fromJson(const Json& json);
  // "stunde", "fach", "raum", "text", "entfall", "klasse", "tagName", "datum".
  Json toJson() const;

  bool operator==(const VertretungModel& other) const;
  std::size_t hashCode() const;
};

// Sorts entries in place by `stunde`, with "10", "11", "12" read as "a", "b",
// "c" (so 9 < 10 < 11 < 12 and 3 < "3 - 4"); keys compare by UTF-16 code
// units. Entries with equal keys keep their order.
void sortVertretung(std::vector<VertretungModel>& list);

struct VertretungsTagModel {
  std::string tagName;
  DateTime datum{1970};
  std::vector<std::string> text;
  std::vector<VertretungModel> vertretungen;

  static VertretungsTagModel fromJson(const Json& json);
  // "tagName", "datum", "text", "vertretungen".
  Json toJson() const;

  bool operator==(const VertretungsTagModel&) const = default;
};

}  // namespace pennalo

template <>
struct std::hash<pennalo::VertretungModel> {
  std::size_t operator()(const pennalo::VertretungModel& v) const noexcept { return v.hashCode(); }
};
