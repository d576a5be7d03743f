// Fault switches for tests of the app against the devserver. A rule applies to
// the API requests whose endpoint path (after the API base path, without the
// query) starts with its "path" (all API requests when empty), for its next
// "times" requests (unlimited when absent).
//
// JSON form (the admin endpoint's body and the --fault flag's value):
//   {"kind": "delay",          "ms": 1500}
//   {"kind": "status",         "status": 503, "body": "{\"error\":\"Unreachable\"}"}
//   {"kind": "malformed_json"}                  200 with a truncated JSON body
//   {"kind": "drop"}                            the connection is closed, no reply
//   {"kind": "reject_token",   "token": "..."}  that token gets 401 "Unauthenticated."
// each optionally with "path": "/vertretungsplan" and "times": 1.
// "body" may also be a JSON object or array, sent as JSON text; a string body
// is sent as it is, with "contentType" (default "application/json").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "http_util.h"

namespace pennalo::devserver {

struct FaultRule {
  enum class Kind { kDelay, kStatus, kMalformedJson, kDrop, kRejectToken };

  Kind kind = Kind::kDelay;
  std::string path;
  int times = -1;  // -1: unlimited
  int delayMs = 0;
  unsigned status = 0;
  std::string body;
  std::string contentType = "application/json";
  std::string token;

  // Throws std::invalid_argument naming the offending key.
  static FaultRule fromJson(const Json& json);
  // The token of a reject_token rule is not echoed back.
  Json toJson() const;
};

class FaultSet {
 public:
  void add(FaultRule rule);
  void clear();
  Json toJson() const;

  // The longest delay of the matching delay rules (0 when none); uses up one
  // of their "times".
  int takeDelay(const std::string& endpoint);
  // The first matching status / malformed_json / drop rule, used up by one.
  std::optional<FaultRule> takeReplyFault(const std::string& endpoint);
  // True when a matching reject_token rule names `token`; uses it up by one.
  bool takeRejectedToken(const std::string& endpoint, const std::string& token);

 private:
  void dropSpent();
  std::vector<FaultRule> rules_;
};

}  // namespace pennalo::devserver
