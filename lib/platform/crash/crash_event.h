// The crash-report wire format: the DSN, the event, the envelope that carries
// it, and the auth header. The collector (devserver) reads exactly this.
//
// DSN: "https://PUBLIC_KEY@HOST[:PORT][/PATH]/PROJECT_ID" (http allowed too).
//
// Request: POST <scheme>://<host>[:<port>][/<path>]/api/<PROJECT_ID>/envelope/
//   X-Crash-Auth: Pennalo crash_version=1, crash_client=pennalo/<version>, crash_key=<PUBLIC_KEY>
//   Content-Type: application/x-crash-envelope
//   Body (three lines, each ending in '\n'):
//     {"event_id":"<32 hex>","sent_at":"<RFC 3339 UTC>","dsn":"<DSN>"}
//     {"type":"event","length":<bytes of the payload line without
//     '\n'>,"content_type":"application/json"} <event JSON on one line>
//   Any 2xx status means accepted.
//
// Event JSON (keys in this order):
//   {"event_id": "<32 hex>", "timestamp": "<RFC 3339 UTC>", "platform": "native",
//    "level": "error" | "fatal", "logger": "pennalo", "release": "pennalo@<version>",
//    "exception": {"values": [{"type": "<type>", "value": "<message>",
//        "mechanism": {"type": "exception" | "signal", "handled": bool},
//        "stacktrace": {"frames": [{"function": str, "module": str, "filename": str,
//                                   "lineno": int, "instruction_addr": "0x..."}]}}]},
//    "contexts": {"os": {"name": "Linux", "version": <kernel>, "pretty_name": str},
//                 "app": {"app_identifier": <application id>, "app_version": <version>}},
//    "tags": {"origin": "exception" | "native_crash"}, "extra": {...}}
//   Frames are ordered oldest first (the crashing frame last); "filename" and
//   "lineno" appear only when known. Every text is scrubbed (scrubber.h), and
//   the user's home folder in paths is written as "~".
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/crash/stack_trace.h"

namespace pennalo::crash {

inline constexpr const char* kAuthHeader = "X-Crash-Auth";
inline constexpr const char* kEnvelopeContentType = "application/x-crash-envelope";

struct Dsn {
  std::string text;  // the DSN as given
  std::string scheme;
  std::string publicKey;
  std::string host;
  int port = -1;           // -1: the scheme's default
  std::string pathPrefix;  // "" or "/prefix"
  std::string projectId;

  // Throws std::invalid_argument naming the missing or malformed part.
  static Dsn parse(std::string_view text);

  std::string envelopeUrl() const;
  // The value of the X-Crash-Auth header.
  std::string authHeader(std::string_view clientVersion) const;
};

struct EventInfo {
  std::string type;
  std::string message;
  StackTrace stack;  // innermost first
  bool fatal = false;
  bool handled = false;
  std::string mechanism = "exception";  // or "signal"
  std::string origin = "exception";     // or "native_crash"
  long long unixTime = 0;               // when it happened; 0: now
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();
};

// A new event (fresh id, current time, OS and app contexts), scrubbed.
nlohmann::ordered_json makeEvent(const EventInfo& info, const std::string& release);

// The envelope text for one event.
std::string makeEnvelope(const nlohmann::ordered_json& event, const Dsn& dsn);

// A native crash record (plugins/crash_reporting/crash_record_format.h) as
// the event it becomes; throws std::invalid_argument for a text that is not
// such a record.
EventInfo nativeRecordToEventInfo(const std::string& record);

// The name of a signal number ("SIGSEGV"); "SIG<number>" when unknown.
std::string signalName(int signal);

}  // namespace pennalo::crash
