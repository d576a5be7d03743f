/*
 * Parses the calendar reply into entries sorted by start, and writes them back under "data" in
 * their current order.
 */
#include "data/api/models/termine_result.h"

#include <algorithm>

namespace pennalo {

TermineResult TermineResult::parseJson(const Json& json) {
  JsonObject o(json);
  TermineResult r;
  r.data = o.list("data", [](const JsonObject& e) { return TerminModel::fromJson(e.json()); });
  // The sort is stable, so two entries starting at the same moment stay in the order the server
  // sent them.
  std::stable_sort(r.data.begin(), r.data.end(),
                   [](const auto& a, const auto& b) { return a.start.isBefore(b.start); });
  return r;
}

Json TermineResult::toJson() const {
  Json list = Json::array();
  for (const auto& t : data) list.push_back(t.toJson());
  Json j = Json::object();
  j["data"] = std::move(list);
  return j;
}

}  // namespace pennalo
