/*
 * Captures exceptions and native crash records as events and delivers them to the collector
 * through an on-disk outbox. A capture builds an event, stores it as a file and starts sending
 * that file. If storing fails, it sends the event from memory instead. sendOutbox first turns
 * native records into stored events, prunes the outbox to maxFiles and then sends stored events
 * oldest first. All state lives in a Core shared with every pending send, and the reporter's
 * destructor cancels those sends through the shared cancellable. init, captureException and close
 * wrap one process-wide reporter.
 */
#include "platform/crash/crash_reporter.h"

#include <cxxabi.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "constants/build_config.h"
#include "crash_reporting/crash_record_format.h"
#include "platform/http/http_errors.h"

namespace pennalo::crash {

namespace fs = std::filesystem;

// The state shared by the reporter and each pending send, so a send can outlive the reporter
// object.
struct CrashReporter::Core {
  bool enabled = false;
  Dsn dsn;
  double tracesSampleRate = 1.0;
  fs::path outbox;
  std::size_t maxFiles = 50;
  std::string release;
  std::shared_ptr<http::Sessions> sessions;
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  std::set<fs::path> inFlight;
  std::size_t memorySends = 0;

  // This cancel runs only when the last pending send releases the Core. The reporter's destructor
  // cancels earlier.
  ~Core() { g_cancellable_cancel(cancellable.get()); }
};

namespace {

using Core = CrashReporter::Core;

constexpr char kEventPrefix[] = "event-";
constexpr char kEventSuffix[] = ".json";

// ---- sending ------------------------------------------------------------------

struct SendOutcome {
  int status = 0;  // 0: no HTTP reply (transport failure, cancelled)
};

async::Task<SendOutcome> post(std::shared_ptr<Core> core, std::string envelope) {
  http::Request request;
  request.method = "POST";
  request.url = core->dsn.envelopeUrl();
  request.headers = {{kAuthHeader, core->dsn.authHeader(build_config::kAppVersion)}};
  request.body = std::move(envelope);
  request.bodyContentType = kEnvelopeContentType;
  request.cancellable = core->cancellable;
  request.maxBodyBytes = 64 * 1024;
  SendOutcome outcome;
  // Any exception, including cancellation or an unreachable host, leaves the status at 0.
  try {
    // The session is chosen before the request is moved into the call (GCC
    // 12 may move the argument first inside a co_await expression).
    http::Session& session = core->sessions->sessionFor(request.url);
    http::Response response = co_await session.send(std::move(request));
    outcome.status = response.status;
  } catch (const std::exception&) {
    // No reply: the event waits in the outbox.
  }
  co_return outcome;
}

enum class Delivery { kAccepted, kRejected, kRetryLater, kUnreachable };

// For example, 0 is unreachable, 202 is accepted and 400 is rejected. 408, 429, 3xx and 5xx
// replies mean retry later.
Delivery classify(int status) {
  if (status == 0) return Delivery::kUnreachable;
  if (status >= 200 && status < 300) return Delivery::kAccepted;
  if (status >= 400 && status < 500 && status != 408 && status != 429) return Delivery::kRejected;
  return Delivery::kRetryLater;
}

// Reads the whole file as bytes. Returns nullopt only when the file cannot be opened.
std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sends one stored event; deletes its file when the collector is done with
// it.
async::Task<Delivery> sendFile(std::shared_ptr<Core> core, fs::path path) {
  auto text = readFile(path);
  // An unreadable file is parsed as empty text, which is discarded. Both cases then reach the
  // removal below.
  auto event = nlohmann::ordered_json::parse(text.value_or(""), nullptr, false);
  std::error_code ec;
  if (!text || event.is_discarded() || !event.is_object()) {
    fs::remove(path, ec);  // unreadable or corrupt: it can never be sent
    co_return Delivery::kRejected;
  }
  // The path is marked while the post is pending, so an outbox pass running meanwhile skips this
  // file.
  core->inFlight.insert(path);
  SendOutcome outcome = co_await post(core, makeEnvelope(event, core->dsn));
  core->inFlight.erase(path);
  Delivery delivery = classify(outcome.status);
  // A rejected event is deleted because it will never be accepted. Retry-later and unreachable
  // outcomes keep the file for a later pass.
  if (delivery == Delivery::kAccepted || delivery == Delivery::kRejected) fs::remove(path, ec);
  co_return delivery;
}

async::Task<void> sendFromMemory(std::shared_ptr<Core> core, nlohmann::ordered_json event) {
  // The counter lets sendsInFlight include sends that have no file.
  ++core->memorySends;
  co_await post(core, makeEnvelope(event, core->dsn));
  --core->memorySends;
}

bool isEventFile(const fs::path& path) {
  std::string name = path.filename().string();
  // The name must start with "event-" and end in ".json".
  return name.rfind(kEventPrefix, 0) == 0 && path.extension() == kEventSuffix;
}

bool isNativeRecord(const fs::path& path) {
  std::string name = path.filename().string();
  return name.rfind(PENNALO_CRASH_RECORD_PREFIX, 0) == 0 &&
         path.extension() == PENNALO_CRASH_RECORD_SUFFIX;
}

// Outbox entries (events and native records), oldest first.
std::vector<fs::path> outboxEntries(const fs::path& outbox) {
  // Sorting the pairs orders the entries by last write time, and by path when two times are equal.
  std::vector<std::pair<fs::file_time_type, fs::path>> found;
  std::error_code ec;
  // The error_code overloads make a missing or unreadable outbox yield no entries instead of
  // throwing.
  for (const auto& entry : fs::directory_iterator(outbox, ec)) {
    const fs::path& p = entry.path();
    if (!entry.is_regular_file(ec) || !(isEventFile(p) || isNativeRecord(p))) continue;
    found.emplace_back(entry.last_write_time(ec), p);
  }
  std::sort(found.begin(), found.end());
  std::vector<fs::path> paths;
  for (auto& [time, path] : found) paths.push_back(std::move(path));
  return paths;
}

void prune(const Core& core) {
  auto entries = outboxEntries(core.outbox);
  std::error_code ec;
  // Removes the oldest entries until at most maxFiles remain, native records included. With 53
  // entries and maxFiles 50, indexes 0, 1 and 2 are removed.
  for (std::size_t i = 0; i + core.maxFiles < entries.size(); ++i) fs::remove(entries[i], ec);
}

// Writes an event into the outbox (temporary name, then rename, so another
// instance never reads half a file). Returns the path, or nullopt.
std::optional<fs::path> store(const Core& core, const nlohmann::ordered_json& event) {
  // The name starts with the milliseconds zero-padded to 13 digits, so names sort by time. The
  // event id, or "x" when it is missing, separates events stored in the same millisecond.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  char stamp[32];
  std::snprintf(stamp, sizeof(stamp), "%013lld", static_cast<long long>(ms));
  std::string base = std::string(kEventPrefix) + stamp + "-" + event.value("event_id", "x");
  // The leading dot and the .tmp extension mean neither isEventFile nor isNativeRecord matches the
  // temporary file.
  fs::path temp = core.outbox / ("." + base + ".tmp");
  fs::path final_path = core.outbox / (base + kEventSuffix);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    out.close();
    // The stream is checked after close, so failures that surface only when the data is flushed
    // are caught too.
    if (!out) {
      std::error_code ec;
      fs::remove(temp, ec);
      return std::nullopt;
    }
  }
  std::error_code ec;
  // The file is restricted to owner access before it gets its final name. Only the rename's result
  // is checked below.
  fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, ec);
  fs::rename(temp, final_path, ec);
  if (ec) {
    fs::remove(temp, ec);
    return std::nullopt;
  }
  // Every store is followed by a prune, which keeps the outbox within maxFiles.
  prune(core);
  return final_path;
}

// Native crash records become ordinary stored events.
void convertNativeRecords(const Core& core) {
  for (const fs::path& path : outboxEntries(core.outbox)) {
    if (!isNativeRecord(path)) continue;
    std::error_code ec;
    try {
      auto text = readFile(path);
      // A record is stored as an ordinary event and later sent like any other.
      if (text) store(core, makeEvent(nativeRecordToEventInfo(*text), core.release));
    } catch (const std::exception&) {
      // Not a record we can read; dropped below like a sent one.
    }
    // The record is removed whether it was converted, unreadable or malformed, so no record is
    // processed twice.
    fs::remove(path, ec);
  }
}

async::Task<std::size_t> sendOutboxOf(std::shared_ptr<Core> core) {
  std::size_t accepted = 0;
  // A disabled reporter returns 0 without touching the disk.
  if (!core->enabled) co_return accepted;
  try {
    convertNativeRecords(*core);
    prune(*core);
    for (const fs::path& path : outboxEntries(core->outbox)) {
      // The loop stops once the shared cancellable is cancelled, for example when the reporter is
      // destroyed.
      if (g_cancellable_is_cancelled(core->cancellable.get())) break;
      // Native records are skipped, and so are files a capture is already sending.
      if (!isEventFile(path) || core->inFlight.count(path) != 0) continue;
      Delivery delivery = co_await sendFile(core, path);
      if (delivery == Delivery::kAccepted) ++accepted;
      // Unreachable ends the pass, since later files would go to the same collector. Retry-later
      // moves on to the next file.
      if (delivery == Delivery::kUnreachable) break;
    }
  } catch (const std::exception&) {
    // The outbox is best effort; whatever is left waits for the next start.
  }
  co_return accepted;
}

std::string describeType(const std::type_info& type) { return demangle(type.name()); }

}  // namespace

CrashReporter::CrashReporter(CrashReporterOptions options) : core_(std::make_shared<Core>()) {
  Core& core = *core_;
  // The negated range test also rejects NaN, which fails both comparisons.
  if (!(options.tracesSampleRate >= 0.0 && options.tracesSampleRate <= 1.0))
    throw std::invalid_argument("crash reporting: trace sample rate must be within 0..1");
  core.tracesSampleRate = options.tracesSampleRate;
  core.outbox = options.outboxDirectory.empty()
                    ? fs::path(g_get_user_cache_dir()) / "pennalo" / "crash"
                    : options.outboxDirectory;
  // At least one file is always kept, even when maxOutboxFiles is 0.
  core.maxFiles = std::max<std::size_t>(1, options.maxOutboxFiles);
  core.release = options.release.empty() ? std::string("pennalo@") + build_config::kAppVersion
                                         : options.release;
  // Without a DSN the reporter stays disabled: nothing is created on disk and no session is built.
  if (options.dsn.empty()) return;

  // An invalid DSN throws std::invalid_argument out of the constructor. The throwing filesystem
  // overloads below do the same.
  core.dsn = Dsn::parse(options.dsn);
  fs::create_directories(core.outbox);
  // The outbox directory is restricted to owner access.
  fs::permissions(core.outbox, fs::perms::owner_all);
  if (options.sessions) {
    core.sessions = std::move(options.sessions);
  } else {
    auto settings = http::Sessions::buildSettings();
    if (options.extraCaPem)
      settings.extraCaCertificate.assign(options.extraCaPem->begin(), options.extraCaPem->end());
    core.sessions = std::make_shared<http::Sessions>(std::move(settings));
  }
  core.enabled = true;
}

CrashReporter::~CrashReporter() { g_cancellable_cancel(core_->cancellable.get()); }

bool CrashReporter::enabled() const { return core_->enabled; }
double CrashReporter::tracesSampleRate() const { return core_->tracesSampleRate; }
const fs::path& CrashReporter::outboxDirectory() const { return core_->outbox; }

std::size_t CrashReporter::sendsInFlight() const {
  return core_->inFlight.size() + core_->memorySends;
}

std::string CrashReporter::captureException(std::exception_ptr error, StackTrace stack) {
  std::string type = "unknown exception";
  std::string message;
  try {
    // The exception is rethrown only to read its type and message. A non-standard exception gets
    // its type from the C++ ABI and an empty message. A null error stays "unknown exception".
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    type = describeType(typeid(e));
    message = e.what();
  } catch (...) {
    if (const std::type_info* t = abi::__cxa_current_exception_type()) type = describeType(*t);
  }
  if (stack.empty()) stack = currentStackTrace(1);
  return captureException(std::move(type), std::move(message), std::move(stack));
}

std::string CrashReporter::captureException(std::string type, std::string message,
                                            StackTrace stack) {
  // A disabled reporter stores nothing and returns an empty id.
  if (!core_->enabled) return "";
  try {
    if (stack.empty()) stack = currentStackTrace(1);
    EventInfo info;
    info.type = std::move(type);
    info.message = std::move(message);
    info.stack = std::move(stack);
    nlohmann::ordered_json event = makeEvent(info, core_->release);
    std::string id = event.value("event_id", "");
    // The send starts without waiting, so the id is returned before delivery is known.
    if (auto path = store(*core_, event))
      async::startWithoutWaiting(sendFile(core_, *path));
    else
      async::startWithoutWaiting(sendFromMemory(core_, std::move(event)));
    // Any failure while building or storing the event is swallowed, and the caller gets an empty
    // id.
    return id;
  } catch (...) {
    // Crash reporting must never become a crash of its own.
    return "";
  }
}

async::Task<std::size_t> CrashReporter::sendOutbox() { return sendOutboxOf(core_); }

// ---- process-wide client -------------------------------------------------------

namespace {
std::unique_ptr<CrashReporter>& global() {
  static std::unique_ptr<CrashReporter> reporter;
  return reporter;
}
}  // namespace

async::Task<void> init(std::function<void(CrashReporterOptions&)> configureOptions,
                       AppRunner appRunner) {
  CrashReporterOptions options;
  if (configureOptions) configureOptions(options);
  // Replacing an earlier reporter destroys it, which cancels its pending sends.
  global() = std::make_unique<CrashReporter>(std::move(options));
  // Events left from earlier runs are sent in the background while the app runner starts.
  async::startWithoutWaiting(global()->sendOutbox());
  if (appRunner) co_await appRunner();
}

async::Task<void> init(std::string dsn, double tracesSampleRate,
                       std::shared_ptr<http::Sessions> sessions, AppRunner appRunner) {
  // The options callback copies the DSN, the sample rate and the sessions into the options.
  return init(
      [dsn = std::move(dsn), tracesSampleRate,
       sessions = std::move(sessions)](CrashReporterOptions& options) {
        options.dsn = dsn;
        options.tracesSampleRate = tracesSampleRate;
        options.sessions = sessions;
      },
      std::move(appRunner));
}

CrashReporter* currentReporter() { return global().get(); }

std::string captureException(std::exception_ptr error, StackTrace stack) {
  if (!global()) return "";
  // The stack is captured here when none is given, so the trace starts at the caller of this
  // function.
  if (stack.empty()) stack = currentStackTrace(1);
  return global()->captureException(std::move(error), std::move(stack));
}

std::string captureException(std::string type, std::string message, StackTrace stack) {
  if (!global()) return "";
  if (stack.empty()) stack = currentStackTrace(1);
  return global()->captureException(std::move(type), std::move(message), std::move(stack));
}

// Destroys the reporter, which cancels its pending sends. Later captures return an empty id.
void close() { global().reset(); }

}  // namespace pennalo::crash
