/*
 * Parses fault rules from JSON and applies them to API requests. fromJson checks the kind by name
 * and then only the keys that kind uses, throwing std::invalid_argument naming the key. FaultSet
 * keeps rules in insertion order; request handling calls takeDelay, takeRejectedToken and
 * takeReplyFault, each of which decrements the matching rule's remaining count and removes rules
 * whose count reaches zero. Rules without "times" carry -1 and are never used up.
 */
#include "faults.h"

#include <algorithm>
#include <stdexcept>

namespace pennalo::devserver {
namespace {

struct KindName {
  FaultRule::Kind kind;
  const char* name;
};
// One table serves both directions: fromJson looks up a name, nameOf looks up a kind.
constexpr KindName kKinds[] = {{FaultRule::Kind::kDelay, "delay"},
                               {FaultRule::Kind::kStatus, "status"},
                               {FaultRule::Kind::kMalformedJson, "malformed_json"},
                               {FaultRule::Kind::kDrop, "drop"},
                               {FaultRule::Kind::kRejectToken, "reject_token"}};

const char* nameOf(FaultRule::Kind kind) {
  for (const KindName& k : kKinds)
    if (k.kind == kind) return k.name;
  return "?";
}

bool matches(const FaultRule& rule, const std::string& endpoint) {
  // A plain prefix test, so an empty path matches every endpoint and "/vertretung" also matches
  // "/vertretungsplan". A rule at zero never matches.
  return rule.times != 0 && endpoint.starts_with(rule.path);
}

void useOnce(FaultRule& rule) {
  // Unlimited rules (-1) are left untouched.
  if (rule.times > 0) --rule.times;
}

}  // namespace

FaultRule FaultRule::fromJson(const Json& json) {
  auto bad = [](const std::string& key, const std::string& why) {
    throw std::invalid_argument("fault rule: \"" + key + "\" " + why);
  };
  if (!json.is_object()) bad("(rule)", "must be a JSON object");
  FaultRule rule;
  if (!json.contains("kind") || !json["kind"].is_string()) bad("kind", "must be a string");
  std::string kind = json["kind"].get<std::string>();
  auto found = std::find_if(std::begin(kKinds), std::end(kKinds),
                            [&](const KindName& k) { return kind == k.name; });
  if (found == std::end(kKinds)) bad("kind", "is unknown: " + kind);
  rule.kind = found->kind;

  if (json.contains("path")) {
    if (!json["path"].is_string()) bad("path", "must be a string");
    rule.path = json["path"].get<std::string>();
  }
  if (json.contains("times")) {
    // The type is checked before get<int>, so a string or float value is reported rather than
    // converted.
    if (!json["times"].is_number_integer() || json["times"].get<int>() < 1)
      bad("times", "must be a positive integer");
    rule.times = json["times"].get<int>();
  }
  switch (rule.kind) {
    case Kind::kDelay:
      if (!json.contains("ms") || !json["ms"].is_number_integer() || json["ms"].get<int>() < 0 ||
          json["ms"].get<int>() > 600000)
        bad("ms", "must be an integer from 0 to 600000");
      rule.delayMs = json["ms"].get<int>();
      break;
    case Kind::kStatus: {
      if (!json.contains("status") || !json["status"].is_number_integer() ||
          json["status"].get<int>() < 100 || json["status"].get<int>() > 599)
        bad("status", "must be an HTTP status from 100 to 599");
      // Read as unsigned only after the 100…599 range check.
      rule.status = json["status"].get<unsigned>();
      if (json.contains("body")) {
        const Json& body = json["body"];
        if (body.is_string()) {
          rule.body = body.get<std::string>();
        } else if (body.is_object() || body.is_array()) {
          // Objects and arrays are stored as compact JSON text, so `body` is always sent as a
          // string.
          rule.body = body.dump();
        } else {
          bad("body", "must be a string, an object or an array");
        }
      }
      if (json.contains("contentType")) {
        if (!json["contentType"].is_string()) bad("contentType", "must be a string");
        rule.contentType = json["contentType"].get<std::string>();
      }
      break;
    }
    case Kind::kRejectToken:
      if (!json.contains("token") || !json["token"].is_string() ||
          json["token"].get<std::string>().empty())
        bad("token", "must be a non-empty string");
      rule.token = json["token"].get<std::string>();
      break;
    case Kind::kMalformedJson:
    case Kind::kDrop:
      break;
  }
  return rule;
}

Json FaultRule::toJson() const {
  // The token of reject_token rules is left out; times appears only when limited.
  Json out = {{"kind", nameOf(kind)}, {"path", path}};
  if (times >= 0) out["times"] = times;
  if (kind == Kind::kDelay) out["ms"] = delayMs;
  if (kind == Kind::kStatus) {
    out["status"] = status;
    out["body"] = body;
    out["contentType"] = contentType;
  }
  return out;
}

void FaultSet::add(FaultRule rule) { rules_.push_back(std::move(rule)); }

void FaultSet::clear() { rules_.clear(); }

Json FaultSet::toJson() const {
  Json list = Json::array();
  for (const FaultRule& r : rules_) list.push_back(r.toJson());
  return Json{{"faults", list}};
}

void FaultSet::dropSpent() {
  // Removes only rules counted down to zero; unlimited rules stay until clear().
  std::erase_if(rules_, [](const FaultRule& r) { return r.times == 0; });
}

int FaultSet::takeDelay(const std::string& endpoint) {
  int delay = 0;
  for (FaultRule& r : rules_) {
    // Every matching delay rule is used once and only the longest counts, e.g. rules of 1500 and
    // 300 ms give 1500 and both lose one use.
    if (r.kind != FaultRule::Kind::kDelay || !matches(r, endpoint)) continue;
    delay = std::max(delay, r.delayMs);
    useOnce(r);
  }
  dropSpent();
  return delay;
}

std::optional<FaultRule> FaultSet::takeReplyFault(const std::string& endpoint) {
  for (FaultRule& r : rules_) {
    if (r.kind == FaultRule::Kind::kDelay || r.kind == FaultRule::Kind::kRejectToken) continue;
    if (!matches(r, endpoint)) continue;
    // Copied before the decrement, so the returned rule still shows its count before this use.
    FaultRule copy = r;
    useOnce(r);
    dropSpent();
    return copy;
  }
  return std::nullopt;
}

bool FaultSet::takeRejectedToken(const std::string& endpoint, const std::string& token) {
  for (FaultRule& r : rules_) {
    if (r.kind != FaultRule::Kind::kRejectToken || !matches(r, endpoint)) continue;
    // Only a rule naming this token is used up; requests with other tokens leave it intact.
    if (!constantTimeEquals(r.token, token)) continue;
    useOnce(r);
    dropSpent();
    return true;
  }
  return false;
}

}  // namespace pennalo::devserver
