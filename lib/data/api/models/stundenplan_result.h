// StundenplanResult: the server's timetable reply, also the cached copy.
// Read: "montag" .. "freitag" must each be a list of lesson objects; other
// keys are ignored. Written: exactly those five keys in that order, each
// day's lessons in the model's sorted order.
#pragma once

#include "data/pennalomodels/stundenplan_model.h"
#include "utils/json_object.h"

namespace pennalo {

struct StundenplanResult {
  StundenplanModel stundenplan;

  static StundenplanResult parseJson(const Json& json);
  static StundenplanResult fromJson(const Json& json) { return parseJson(json); }
  Json toJson() const;

  bool operator==(const StundenplanResult&) const = default;
};

}  // namespace pennalo
