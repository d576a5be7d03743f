/*
 * Turns the command line into an Options value. Defaults come first: the ports from the build
 * configuration, the data directory from the executable's location, and the state directory from
 * XDG_STATE_HOME or HOME. Each flag then overrides them. The --fault-* switches are collected
 * during the loop and turned into FaultRule entries only afterwards, so their order on the command
 * line does not matter and --fault-path applies to all of them. The help text reuses the same
 * build-derived defaults and lists the demo accounts.
 */
#include "options.h"

#include <glib.h>

#include <cstdlib>
#include <cstring>

#include "constants/build_config.h"
#include "demo_data.h"

namespace pennalo::devserver {
namespace {

// Used only on build settings, so a bad address is raised as a logic_error, not a UsageError.
GUri* parseUri(const char* text) {
  GUri* uri = g_uri_parse(text, G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) throw std::logic_error(std::string("build setting is no address: ") + text);
  return uri;
}

// g_uri_get_port gives -1 when the address names no port, and both that and 0 become 443. So an
// https URL without a port yields 443, and one with ":8443" yields 8443.
unsigned portOf(const char* url) {
  GUri* uri = parseUri(url);
  int port = g_uri_get_port(uri);
  g_uri_unref(uri);
  return port > 0 ? unsigned(port) : 443;
}

// Resolves /proc/self/exe so the default data directory is next to the binary whatever the working
// directory is. When the link cannot be read, the working directory is used instead.
std::filesystem::path executableDirectory() {
  gchar* target = g_file_read_link("/proc/self/exe", nullptr);
  if (target == nullptr) return std::filesystem::current_path();
  std::filesystem::path dir = std::filesystem::path(target).parent_path();
  g_free(target);
  return dir;
}

// Accepts only a whole decimal number up to 65535. "8443x" fails on the leftover character, ""
// fails outright, and "-1" wraps to a huge unsigned value and fails the range check.
unsigned parsePort(const std::string& flag, const std::string& value) {
  char* end = nullptr;
  unsigned long port = std::strtoul(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || port > 65535)
    throw UsageError(flag + " needs a port number from 0 to 65535, not \"" + value + "\"");
  return unsigned(port);
}

}  // namespace

// Keeps only the path of the base URL and removes every trailing slash: "/api/v3/" becomes
// "/api/v3" and "/" becomes "", so callers can append "/endpoint" directly.
std::string configuredApiBasePath() {
  GUri* uri = parseUri(build_config::kServerBaseUrl);
  std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  while (path.ends_with("/")) path.pop_back();
  return path;
}

unsigned configuredApiPort() { return portOf(build_config::kServerBaseUrl); }
unsigned configuredMoodlePort() { return portOf(build_config::kMoodleUrl); }

std::string usageText() {
  std::string text =
      "Usage: pennalo-devserver [OPTION]...\n"
      "The demo Pennalo server on 127.0.0.1: API v3, Moodle stand-in, crash-report collector.\n"
      "\n"
      "  --port N                API port (default " +
      std::to_string(configuredApiPort()) +
      "; 0 picks a free port)\n"
      "  --moodle-port N         Moodle site port (default " +
      std::to_string(configuredMoodlePort()) +
      ")\n"
      "  --state-dir DIR         accounts, tokens, Moodle links, received crash reports\n"
      "                          (default $XDG_STATE_HOME/pennalo-devserver)\n"
      "  --data-dir DIR          certificates and videos (default <bundle>/data/devserver)\n"
      "  --cert FILE, --key FILE the server certificate (PEM) and its key\n"
      "  --ca FILE               the CA that --check-ready trusts\n"
      "  --today YYYY-MM-DD      compute the demo data for this date (default: today in Berlin)\n"
      "  --check-ready           exit 0 if a devserver answers on --port, else 1\n"
      "  --quiet                 do not log requests\n"
      "  --help                  show this help\n"
      "\n"
      "Fault switches (API requests only; also at runtime: POST /__admin/fault):\n"
      "  --fault JSON            one rule, e.g. '{\"kind\":\"status\",\"status\":503,\n"
      "                          \"body\":{\"error\":\"Unreachable\"},\"path\":\"/termine\"}'\n"
      "  --fault-delay MS        delay every reply\n"
      "  --fault-status CODE     answer with this status and --fault-body\n"
      "  --fault-body TEXT       body of --fault-status (default {\"error\":\"Unreachable\"})\n"
      "  --fault-malformed-json  answer 200 with broken JSON\n"
      "  --fault-drop            close the connection without a reply\n"
      "  --fault-reject-token T  treat bearer token T as unknown\n"
      "  --fault-path PREFIX     limit the --fault-* flags above to endpoints starting so\n"
      "\n"
      "Demo accounts:\n";
  for (const DemoAccount& a : demoAccounts()) {
    text += "  " + a.username + " / " + a.password + "  (" + a.className + ") " + a.what + "\n";
  }
  return text;
}

Options parseOptions(int argc, char** argv) {
  Options o;
  o.port = configuredApiPort();
  o.moodlePort = configuredMoodlePort();
  o.dataDir = executableDirectory() / "data" / "devserver";
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) {
    o.stateDir = std::filesystem::path(state) / "pennalo-devserver";
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    o.stateDir = std::filesystem::path(home) / ".local/state/pennalo-devserver";
  }

  std::optional<int> delay;
  std::optional<unsigned> status;
  std::string body = "{\"error\":\"Unreachable\"}";
  std::string faultPath;
  bool malformed = false, drop = false;
  std::vector<std::string> rejectedTokens;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool inlineValue = false;
    // A "--flag=value" argument is split at the first "=", and next() then returns that value
    // instead of taking the following argument. For flags that take no value, the inline part is
    // ignored.
    if (std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      inlineValue = true;
    }
    auto next = [&]() -> std::string {
      if (inlineValue) return value;
      // A value flag given as the last argument has nothing left to take and raises UsageError.
      if (i + 1 >= argc) throw UsageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--port") {
      o.port = parsePort(arg, next());
    } else if (arg == "--moodle-port") {
      o.moodlePort = parsePort(arg, next());
    } else if (arg == "--state-dir") {
      o.stateDir = next();
    } else if (arg == "--data-dir") {
      o.dataDir = next();
    } else if (arg == "--cert") {
      o.certFile = next();
    } else if (arg == "--key") {
      o.keyFile = next();
    } else if (arg == "--ca") {
      o.caFile = next();
    } else if (arg == "--today") {
      std::string text = next();
      o.today = parseIsoDate(text);
      if (!o.today) throw UsageError("--today needs a date YYYY-MM-DD, not \"" + text + "\"");
    } else if (arg == "--check-ready") {
      o.checkReady = true;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--fault") {
      std::string text = next();
      // Because parsing is done without exceptions, text that is not JSON does not throw here. It
      // is passed on to FaultRule::fromJson, and an invalid_argument from there is reported as a
      // usage error.
      Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
      try {
        o.faults.push_back(FaultRule::fromJson(json));
      } catch (const std::invalid_argument& e) {
        throw UsageError(std::string("--fault: ") + e.what());
      }
    } else if (arg == "--fault-delay") {
      std::string text = next();
      char* end = nullptr;
      long ms = std::strtol(text.c_str(), &end, 10);
      // The delay must be 0 to 600000 ms, that is, at most ten minutes. Values outside that range,
      // or trailing characters, are usage errors.
      if (text.empty() || *end != '\0' || ms < 0 || ms > 600000)
        throw UsageError("--fault-delay needs milliseconds from 0 to 600000");
      delay = int(ms);
    } else if (arg == "--fault-status") {
      std::string text = next();
      char* end = nullptr;
      unsigned long code = std::strtoul(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || code < 100 || code > 599)
        throw UsageError("--fault-status needs an HTTP status from 100 to 599");
      status = unsigned(code);
    } else if (arg == "--fault-body") {
      body = next();
    } else if (arg == "--fault-malformed-json") {
      malformed = true;
    } else if (arg == "--fault-drop") {
      drop = true;
    } else if (arg == "--fault-reject-token") {
      rejectedTokens.push_back(next());
      if (rejectedTokens.back().empty()) throw UsageError("--fault-reject-token needs a token");
    } else if (arg == "--fault-path") {
      faultPath = next();
    } else {
      throw UsageError("unknown option " + arg);
    }
  }

  // Every rule built from the flags gets the same path prefix: the last --fault-path given, or
  // empty if there was none.
  auto rule = [&](FaultRule::Kind kind) {
    FaultRule r;
    r.kind = kind;
    r.path = faultPath;
    return r;
  };
  // Flag-built rules come after any --fault JSON rules, in the fixed order delay, status,
  // malformed JSON, drop, then one reject rule per token. A repeated --fault-delay or
  // --fault-status keeps only its last value, and --fault-body has no effect without
  // --fault-status.
  if (delay) {
    FaultRule r = rule(FaultRule::Kind::kDelay);
    r.delayMs = *delay;
    o.faults.push_back(r);
  }
  if (status) {
    FaultRule r = rule(FaultRule::Kind::kStatus);
    r.status = *status;
    r.body = body;
    o.faults.push_back(r);
  }
  if (malformed) o.faults.push_back(rule(FaultRule::Kind::kMalformedJson));
  if (drop) o.faults.push_back(rule(FaultRule::Kind::kDrop));
  for (const std::string& token : rejectedTokens) {
    FaultRule r = rule(FaultRule::Kind::kRejectToken);
    r.token = token;
    o.faults.push_back(r);
  }

  // The file defaults are filled in after the loop so that they follow a --data-dir given anywhere
  // on the command line.
  if (o.certFile.empty()) o.certFile = o.dataDir / "server.pem";
  if (o.keyFile.empty()) o.keyFile = o.dataDir / "server.key";
  if (o.caFile.empty()) o.caFile = o.dataDir / "ca.pem";
  // Help and --check-ready need no state directory, so this fails only for a real server start
  // where neither environment variable supplied one.
  if (o.stateDir.empty() && !o.checkReady && !o.help)
    throw UsageError("--state-dir is needed when neither XDG_STATE_HOME nor HOME is set");
  return o;
}

}  // namespace pennalo::devserver
