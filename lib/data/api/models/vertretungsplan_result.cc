/*
 * Reads and writes the three-day substitution plan, narrows it to the user's subjects, and checks
 * whether all of one plan's entries appear in another's. Two file-local helpers do the per-day
 * work: filterDay copies a day and keeps only matching entries, and dayContained tests one-way
 * inclusion.
 */
#include "data/api/models/vertretungsplan_result.h"

#include <algorithm>

namespace pennalo {
namespace {

VertretungsTagModel readDay(const Json& j) { return VertretungsTagModel::fromJson(j); }

VertretungsTagModel filterDay(const VertretungsTagModel& day,
                              const std::vector<std::string>& names) {
  // Name, date and text are copied; the entry list starts empty and is refilled in the original
  // order.
  VertretungsTagModel out{day.tagName, day.datum, day.text, {}};
  for (const auto& v : day.vertretungen)
    if (std::find(names.begin(), names.end(), v.fach) != names.end()) out.vertretungen.push_back(v);
  return out;
}

// Each entry is found by linear search using the entries' equality, so a day with no entries is
// always contained.
bool dayContained(const VertretungsTagModel& mine, const VertretungsTagModel& theirs) {
  for (const auto& v : mine.vertretungen)
    if (std::find(theirs.vertretungen.begin(), theirs.vertretungen.end(), v) ==
        theirs.vertretungen.end())
      return false;
  return true;
}

}  // namespace

VertretungsplanResult VertretungsplanResult::fromJson(const Json& json) {
  JsonObject o(json);
  VertretungsplanResult r;
  r.cached = o.boolean("cached");
  r.stand = o.string("stand");
  // Each day key must be present, and readDay turns its value into a VertretungsTagModel.
  r.tag1 = o.field("tag1", readDay);
  r.tag2 = o.field("tag2", readDay);
  r.tag3 = o.field("tag3", readDay);
  return r;
}

Json VertretungsplanResult::toJson() const {
  Json j = Json::object();
  j["cached"] = cached;
  j["stand"] = stand;
  j["tag1"] = tag1.toJson();
  j["tag2"] = tag2.toJson();
  j["tag3"] = tag3.toJson();
  return j;
}

VertretungsplanResult VertretungsplanResult::filterBySubjects(
    const std::optional<std::vector<SubjectModel>>& personalSubjects) const {
  if (!personalSubjects) return *this;
  std::vector<std::string> names;
  names.reserve(personalSubjects->size());
  for (const auto& s : *personalSubjects) names.push_back(s.name);
  // cached and stand pass through unchanged; only the entry lists are narrowed.
  return {cached, stand, filterDay(tag1, names), filterDay(tag2, names), filterDay(tag3, names)};
}

bool VertretungsplanResult::isSameAs(const VertretungsplanResult& other) const {
  return dayContained(tag1, other.tag1) && dayContained(tag2, other.tag2) &&
         dayContained(tag3, other.tag3);
}

}  // namespace pennalo
