/*
 * Turns admin JSON bodies into per-user changes to the substitution plan, reports them back as
 * JSON, and merges them into a computed plan. It also renders the per-endpoint request counts.
 * add() stores each added entry without the day's fields. apply() later fills in klasse, tagName
 * and datum from the plan's own day object, so an entry matches whichever plan it is applied to.
 */
#include "plan_changes.h"

#include <stdexcept>

namespace pennalo::devserver {
namespace {

// Returns the string under key; a missing key and a non-string value both throw, naming the key.
std::string requireString(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string())
    throw std::invalid_argument(std::string("\"") + key + "\" must be a string");
  return it->get<std::string>();
}

}  // namespace

void PlanChanges::add(const Json& change) {
  if (!change.is_object()) throw std::invalid_argument("the body must be a JSON object");
  std::string username = requireString(change, "username");
  // A body with "clear" never adds anything. With clear false it changes nothing and returns, even
  // if "add" is also present.
  if (change.contains("clear")) {
    if (!change["clear"].is_boolean()) throw std::invalid_argument("\"clear\" must be a boolean");
    if (change["clear"].get<bool>()) {
      // Clearing also drops entries added earlier, so only entries added after the clear remain.
      changes_[username].cleared = true;
      changes_[username].added.clear();
    }
    return;
  }
  auto add = change.find("add");
  if (add == change.end() || !add->is_object())
    throw std::invalid_argument("\"add\" or \"clear\" is needed");
  auto tag = add->find("tag");
  // A non-integer number fails is_number_integer, so only the integers 1, 2 and 3 pass.
  if (tag == add->end() || !tag->is_number_integer() || tag->get<int>() < 1 || tag->get<int>() > 3)
    throw std::invalid_argument("\"tag\" must be 1, 2 or 3");
  // "entfall" is optional and defaults to false; the four string keys are required.
  Json entry = {{"stunde", requireString(*add, "stunde")},
                {"fach", requireString(*add, "fach")},
                {"raum", requireString(*add, "raum")},
                {"text", requireString(*add, "text")},
                {"entfall", add->value("entfall", false)}};
  changes_[username].added.emplace_back(tag->get<int>(), std::move(entry));
}

Json PlanChanges::toJson() const {
  Json out = Json::object();
  for (const auto& [username, c] : changes_) {
    Json added = Json::array();
    // Each stored pair becomes one object with its day put back as "tag", the same shape as an add
    // body.
    for (const auto& [day, entry] : c.added) {
      Json e = entry;
      e["tag"] = day;
      added.push_back(std::move(e));
    }
    out[username] = {{"cleared", c.cleared}, {"added", added}};
  }
  return out;
}

void PlanChanges::apply(const std::string& username, const std::string& className,
                        Json& plan) const {
  auto it = changes_.find(username);
  if (it == changes_.end()) return;
  // Days 1..3 map to the plan keys tag1..tag3; operator[] creates a day object the plan lacks.
  for (int day = 1; day <= 3; ++day) {
    Json& tag = plan["tag" + std::to_string(day)];
    // The day is emptied before that day's added entries are appended, so a cleared user sees only
    // admin entries.
    if (it->second.cleared) tag["vertretungen"] = Json::array();
    for (const auto& [at, entry] : it->second.added) {
      if (at != day) continue;
      Json e = {{"stunde", entry["stunde"]}, {"fach", entry["fach"]},       {"raum", entry["raum"]},
                {"text", entry["text"]},     {"entfall", entry["entfall"]}, {"klasse", className},
                {"tagName", tag["tagName"]}, {"datum", tag["datum"]}};
      tag["vertretungen"].push_back(std::move(e));
    }
  }
}

Json RequestCounts::toJson() const {
  Json counts = Json::object();
  for (const auto& [endpoint, n] : counts_) counts[endpoint] = n;
  return {{"counts", counts}};
}

}  // namespace pennalo::devserver
