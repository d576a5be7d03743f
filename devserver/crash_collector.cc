/*
 * Accepts crash-report envelopes at a path derived from the DSN and stores each one as its own
 * file. parseCrashDsn gives the public key and envelope path. handleEnvelope checks, in this
 * order, method, the key in X-Crash-Auth, encoding, size and emptiness. It then writes the body
 * under a fresh name, prunes the directory to kMaxEnvelopes and replies with the event id.
 */
#include "crash_collector.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace pennalo::devserver {
namespace {

// The value of crash_key in an auth header such as
// "Pennalo crash_version=1, crash_client=pennalo/4.0.8, crash_key=abc".
std::string keyFromAuthHeader(const std::string& header) {
  const std::string name = "crash_key=";
  std::size_t at = header.find(name);
  // Only the first "crash_key=" is considered; when it is glued to another word, the result is
  // empty even if a proper one follows.
  if (at == std::string::npos || (at > 0 && header[at - 1] != ' ' && header[at - 1] != ','))
    return {};
  std::size_t start = at + name.size();
  // The value ends at a comma, a space or the end: "..., crash_key=abc" gives "abc".
  std::size_t end = header.find_first_of(", ", start);
  return header.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string eventIdOf(const std::string& envelope) {
  // The first line of an envelope is its JSON header.
  Json header = Json::parse(envelope.substr(0, envelope.find('\n')), nullptr, false);
  if (header.is_object() && header.contains("event_id") && header["event_id"].is_string())
    return header["event_id"].get<std::string>();
  return {};
}

void writePrivateFile(const std::filesystem::path& path, const std::string& bytes) {
  // O_EXCL makes an existing file an error rather than overwriting it; the file is readable by the
  // owner only.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // Interrupted writes are retried; short writes continue from where they stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(err));
    }
    written += std::size_t(n);
  }
  ::close(fd);
}

void pruneOldest(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().extension() == ".envelope")
      files.push_back(entry.path());
  // Runs after each write; with kMaxEnvelopes plus three files, the three with the smallest names
  // are removed.
  if (files.size() <= kMaxEnvelopes) return;
  // Names start with a sortable UTC time stamp and a sequence number.
  std::sort(files.begin(), files.end());
  for (std::size_t i = 0; i + kMaxEnvelopes < files.size(); ++i) std::filesystem::remove(files[i]);
}

std::string fileStem() {
  static std::atomic<unsigned> sequence{0};
  GDateTime* now = g_date_time_new_now_utc();
  gchar* stamp = g_date_time_format(now, "%Y%m%dT%H%M%S");
  char buf[96];
  // Time to the second, six microsecond digits, a sequence number modulo one million and six
  // random characters; sorting by name therefore follows creation time.
  std::snprintf(buf, sizeof buf, "%s%06d-%06u-%s", stamp, g_date_time_get_microsecond(now),
                sequence++ % 1000000, randomLowerAlnum(6).c_str());
  g_free(stamp);
  g_date_time_unref(now);
  return buf;
}

}  // namespace

CrashDsn parseCrashDsn(const std::string& dsn) {
  GError* error = nullptr;
  // HAS_PASSWORD makes GLib split the user info, so the user part alone is the public key.
  GUri* uri = g_uri_parse(dsn.c_str(), G_URI_FLAGS_HAS_PASSWORD, &error);
  if (uri == nullptr) {
    std::string why = error->message;
    g_error_free(error);
    throw std::invalid_argument("crash DSN is not an address: " + why);
  }
  const char* user = g_uri_get_user(uri);
  std::string path = g_uri_get_path(uri);
  CrashDsn out;
  out.publicKey = user ? user : "";
  // The last path segment is the project: "/7" gives "/api/7/envelope/", while a path ending in
  // "/" gives an empty project and throws.
  std::string project = path.substr(path.find_last_of('/') + 1);
  g_uri_unref(uri);
  if (out.publicKey.empty()) throw std::invalid_argument("crash DSN has no public key");
  if (project.empty()) throw std::invalid_argument("crash DSN has no project id");
  out.envelopePath = "/api/" + project + "/envelope/";
  return out;
}

void handleEnvelope(ServerContext& context, SoupServerMessage* msg) {
  if (std::strcmp(soup_server_message_get_method(msg), "POST") != 0) {
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow", "POST");
    replyJson(msg, 405, {{"detail", "method not allowed"}});
    return;
  }
  std::string key;
  if (auto header = requestHeader(msg, "X-Crash-Auth")) key = keyFromAuthHeader(*header);
  if (key.empty() || !constantTimeEquals(key, context.crashPublicKey)) {
    replyJson(msg, 401, {{"detail", "missing or wrong public key"}});
    return;
  }
  auto encoding = requestHeader(msg, "Content-Encoding");
  // A missing header or "identity" is accepted.
  if (encoding && *encoding != "identity") {
    replyJson(msg, 415, {{"detail", "compressed envelopes are not accepted"}});
    return;
  }
  std::string body = requestBody(msg);
  // The early handler only saw the declared length; this checks the real body.
  if (body.size() > kMaxEnvelopeBytes) {
    replyJson(msg, 413, {{"detail", "envelope too large"}});
    return;
  }
  if (body.empty()) {
    replyJson(msg, 400, {{"detail", "empty envelope"}});
    return;
  }
  // A failed write throws std::runtime_error, which onRequest turns into 500, and pruning is
  // skipped.
  writePrivateFile(context.store.crashDirectory() / (fileStem() + ".envelope"), body);
  pruneOldest(context.store.crashDirectory());
  // The id is empty when the header has no string event_id.
  replyJson(msg, 200, {{"id", eventIdOf(body)}});
}

}  // namespace pennalo::devserver
