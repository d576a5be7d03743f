// Changes to the demo substitution plan, made through the admin endpoint so
// that a test or a demo can see the background check react:
//   POST   /__admin/vertretungsplan {"username": U, "add": {"tag": 1..3,
//          "stunde", "fach", "raum", "text", "entfall"}}   adds an entry to
//          that day of U's plan (klasse, tagName and datum come from the day)
//   POST   /__admin/vertretungsplan {"username": U, "clear": true}   U's plan
//          loses every entry (the added ones too)
//   GET    /__admin/vertretungsplan   the changes as JSON
//   DELETE /__admin/vertretungsplan   back to the computed plan
// and a count of the API requests per endpoint path:
//   GET    /__admin/requests   {"counts": {"/vertretungsplan": 2, ...}}
//   DELETE /__admin/requests   resets the counts
#pragma once

#include <map>
#include <string>
#include <vector>

#include "http_util.h"

namespace pennalo::devserver {

class PlanChanges {
 public:
  // Throws std::invalid_argument naming the offending key.
  void add(const Json& change);
  void clear() { changes_.clear(); }
  Json toJson() const;

  // Applies the changes for `username` to its computed plan.
  void apply(const std::string& username, const std::string& className, Json& plan) const;

 private:
  struct AccountChanges {
    bool cleared = false;
    std::vector<std::pair<int, Json>> added;  // day (1..3), entry without the day's fields
  };
  std::map<std::string, AccountChanges> changes_;
};

class RequestCounts {
 public:
  void count(const std::string& endpoint) { ++counts_[endpoint]; }
  void clear() { counts_.clear(); }
  Json toJson() const;

 private:
  std::map<std::string, int> counts_;
};

}  // namespace pennalo::devserver
