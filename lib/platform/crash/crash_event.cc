/*
 * Builds crash reports. Dsn::parse splits the collector's DSN into its parts, and those parts
 * supply the envelope URL, the auth header and the dsn field of the envelope header. makeEvent
 * turns an EventInfo into a scrubbed JSON event, and makeEnvelope wraps one event in the
 * three-line text the collector reads. nativeRecordToEventInfo turns the text of a native crash
 * record into an EventInfo for makeEvent. Small helpers supply timestamps, event ids, hex
 * addresses and the OS context.
 */
#include "platform/crash/crash_event.h"

#include <glib.h>
#include <signal.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "constants/build_config.h"
#include "crash_reporting/crash_record_format.h"
#include "platform/crash/scrubber.h"

namespace pennalo::crash {

namespace {

// Uses the given Unix time, or the current time when it is 0, negative or not representable. It
// formats the time in UTC as RFC 3339, and %f gives six digits of microseconds.
std::string rfc3339(long long unixTime = 0) {
  GDateTime* now = unixTime > 0 ? g_date_time_new_from_unix_utc(unixTime) : nullptr;
  if (now == nullptr) now = g_date_time_new_now_utc();
  gchar* text = g_date_time_format(now, "%Y-%m-%dT%H:%M:%S.%fZ");
  std::string out = text;
  g_free(text);
  g_date_time_unref(now);
  return out;
}

// A random UUID is 36 characters with four hyphens. Dropping the hyphens leaves the 32 hex digits
// the envelope header expects.
std::string newEventId() {
  gchar* uuid = g_uuid_string_random();
  std::string id;
  for (const gchar* p = uuid; *p != '\0'; ++p)
    if (*p != '-') id += *p;
  g_free(uuid);
  return id;
}

std::string hexAddress(std::uintptr_t address) {
  // The buffer holds "0x", two hex digits per byte of the address and the terminator, so the
  // widest address always fits (19 bytes for an 8-byte address).
  char buffer[2 + 2 * sizeof(address) + 1];
  std::snprintf(buffer, sizeof(buffer), "0x%jx", static_cast<std::uintmax_t>(address));
  return buffer;
}

// The name is always present. The kernel release and the distribution's pretty name are added only
// when they can be read.
nlohmann::ordered_json osContext() {
  nlohmann::ordered_json os = {{"name", "Linux"}};
  struct utsname names {};
  if (uname(&names) == 0) os["version"] = names.release;
  if (gchar* pretty = g_get_os_info(G_OS_INFO_KEY_PRETTY_NAME)) {
    os["pretty_name"] = pretty;
    g_free(pretty);
  }
  return os;
}

// JSON strings must be UTF-8; symbol names and paths normally are, but a
// crash report must never fail on one that is not.
std::string validUtf8(const std::string& text) {
  // Valid text is returned unchanged. Otherwise GLib replaces the invalid bytes with U+FFFD.
  if (g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* fixed = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = fixed;
  g_free(fixed);
  return out;
}

}  // namespace

Dsn Dsn::parse(std::string_view text) {
  Dsn dsn;
  dsn.text = std::string(text);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(dsn.text.c_str(), G_URI_FLAGS_NONE, &error);
  if (uri == nullptr) {
    // g_uri_parse sets the error whenever it returns null, so the message can be read here.
    std::string message = error->message;
    g_error_free(error);
    throw std::invalid_argument("crash DSN: not a URL (" + message + ")");
  }
  // The GUri getters return null for absent parts, and those parts become empty strings.
  auto part = [](const char* s) { return std::string(s != nullptr ? s : ""); };
  dsn.scheme = part(g_uri_get_scheme(uri));
  std::string userinfo = part(g_uri_get_userinfo(uri));
  dsn.host = part(g_uri_get_host(uri));
  dsn.port = g_uri_get_port(uri);
  std::string path = part(g_uri_get_path(uri));
  g_uri_unref(uri);

  if (dsn.scheme != "https" && dsn.scheme != "http")
    throw std::invalid_argument("crash DSN: scheme must be https or http");
  // The public key is the userinfo up to the first colon: "key:secret" gives "key", and userinfo
  // with no colon is taken whole.
  dsn.publicKey = userinfo.substr(0, userinfo.find(':'));
  if (dsn.publicKey.empty()) throw std::invalid_argument("crash DSN: no public key");
  if (dsn.host.empty()) throw std::invalid_argument("crash DSN: no host");
  while (!path.empty() && path.back() == '/') path.pop_back();
  auto slash = path.rfind('/');
  dsn.projectId = slash == std::string::npos ? path : path.substr(slash + 1);
  dsn.pathPrefix = slash == std::string::npos ? "" : path.substr(0, slash);
  if (dsn.projectId.empty()) throw std::invalid_argument("crash DSN: no project id");
  return dsn;
}

std::string Dsn::envelopeUrl() const {
  // For example, prefix "/prefix" and id "42" give "/prefix/api/42/envelope/". A port of -1 makes
  // g_uri_join leave the port out of the URL.
  std::string path = pathPrefix + "/api/" + projectId + "/envelope/";
  gchar* url = g_uri_join(G_URI_FLAGS_NONE, scheme.c_str(), nullptr, host.c_str(), port,
                          path.c_str(), nullptr, nullptr);
  std::string out = url;
  g_free(url);
  return out;
}

std::string Dsn::authHeader(std::string_view clientVersion) const {
  return "Pennalo crash_version=1, crash_client=pennalo/" + std::string(clientVersion) +
         ", crash_key=" + publicKey;
}

nlohmann::ordered_json makeEvent(const EventInfo& info, const std::string& release) {
  nlohmann::ordered_json frames = nlohmann::ordered_json::array();
  // EventInfo keeps the innermost frame first. Iterating in reverse emits frames oldest first,
  // with the crashing frame last.
  for (auto it = info.stack.rbegin(); it != info.stack.rend(); ++it) {
    nlohmann::ordered_json frame = {{"function", validUtf8(it->function)},
                                    {"module", validUtf8(it->module)}};
    if (!it->file.empty()) frame["filename"] = validUtf8(it->file);
    if (it->line > 0) frame["lineno"] = it->line;
    frame["instruction_addr"] = hexAddress(it->address);
    frames.push_back(std::move(frame));
  }
  nlohmann::ordered_json exception = {
      {"type", validUtf8(info.type)},
      {"value", validUtf8(info.message)},
      {"mechanism", {{"type", info.mechanism}, {"handled", info.handled}}},
      {"stacktrace", {{"frames", std::move(frames)}}},
  };
  // ordered_json keeps insertion order, so the keys appear exactly in this order. An extra value
  // that is not an object is replaced by an empty object.
  nlohmann::ordered_json event = {
      {"event_id", newEventId()},
      {"timestamp", rfc3339(info.unixTime)},
      {"platform", "native"},
      {"level", info.fatal ? "fatal" : "error"},
      {"logger", "pennalo"},
      {"release", release},
      {"exception", {{"values", nlohmann::ordered_json::array({std::move(exception)})}}},
      {"contexts",
       {{"os", osContext()},
        {"app",
         {{"app_identifier", build_config::kApplicationId},
          {"app_version", build_config::kAppVersion}}}}},
      {"tags", {{"origin", info.origin}}},
      {"extra", info.extra.is_object() ? info.extra : nlohmann::ordered_json::object()},
  };
  // Both passes run on the finished event, so the OS context, the app context and extra are
  // covered as well as the exception.
  scrubJson(event);
  hideHomeDirectory(event, g_get_home_dir());
  return event;
}

std::string makeEnvelope(const nlohmann::ordered_json& event, const Dsn& dsn) {
  // An indent of -1 keeps the payload on one line. The replace handler substitutes invalid UTF-8
  // instead of throwing.
  std::string payload =
      event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  nlohmann::ordered_json header = {
      {"event_id", event.value("event_id", "")}, {"sent_at", rfc3339()}, {"dsn", dsn.text}};
  // The length is the byte count of the payload alone, without the newline appended after it
  // below.
  nlohmann::ordered_json item = {
      {"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
  return header.dump() + "\n" + item.dump() + "\n" + payload + "\n";
}

std::string signalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    default:
      // Unlisted numbers are named by their value, for example 99 gives "SIG99".
      return "SIG" + std::to_string(signal);
  }
}

EventInfo nativeRecordToEventInfo(const std::string& record) {
  std::istringstream in(record);
  std::string line;
  // The record is rejected unless its first line equals the magic line exactly.
  if (!std::getline(in, line) || line != PENNALO_CRASH_RECORD_MAGIC)
    throw std::invalid_argument("native crash record: bad first line");
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  bool inBacktrace = false;
  StackTrace stack;
  // Before the backtrace marker, lines of the form "key: value" become fields, a repeated key
  // keeps its last value, and other lines are ignored. After the marker, every non-empty line is
  // parsed as a frame.
  while (std::getline(in, line)) {
    if (inBacktrace) {
      if (!line.empty()) stack.push_back(parseBacktraceLine(line));
      continue;
    }
    if (line == PENNALO_CRASH_RECORD_BACKTRACE) {
      inBacktrace = true;
      continue;
    }
    auto colon = line.find(": ");
    if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  if (!fields.contains("signal")) throw std::invalid_argument("native crash record: no signal");
  // atoi yields 0 for a value that is not a number.
  int signal = std::atoi(fields["signal"].get<std::string>().c_str());

  EventInfo info;
  info.type = signalName(signal);
  // The message reads "Fatal signal N (NAME)". ", code C" and ", fault address A" are appended
  // only when the record has those fields.
  info.message = "Fatal signal " + std::to_string(signal) + " (" + info.type + ")";
  if (fields.contains("code")) info.message += ", code " + fields["code"].get<std::string>();
  if (fields.contains("address"))
    info.message += ", fault address " + fields["address"].get<std::string>();
  info.stack = std::move(stack);
  info.fatal = true;
  info.handled = false;
  info.mechanism = "signal";
  info.origin = "native_crash";
  // Without a time field unixTime stays 0, so makeEvent stamps the event with the current time.
  if (fields.contains("time"))
    info.unixTime = std::atoll(fields["time"].get<std::string>().c_str());
  // Every parsed field is kept as raw text under extra.native_record.
  info.extra = {{"native_record", fields}};
  return info;
}

}  // namespace pennalo::crash
