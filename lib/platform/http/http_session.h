// One HTTP client session (libsoup 3) with its own trust store and
// connection pool, on the app's loop. Sessions are made by http::Sessions
// (sessions.h), which decides the trust for every address; nothing else
// creates a libsoup session.
//
// Every https request is checked against the session's own trust just before
// it is written: the connection's peer chain must lead to the trust store
// for the request's host. A TLS session resumed from a connection that another
// session (with a wider trust) made therefore never carries a request past
// the pin; such a connection fails with G_TLS_ERROR_BAD_CERTIFICATE.
//
// send() hands the request, with the headers it was given, to libsoup before
// it first suspends, so a caller may change its own header state right after
// the call without affecting the request. Every HTTP status is a reply;
// transport failures are TransportError; a body shorter than its
// Content-Length is TruncatedBodyError; a body beyond Request::maxBodyBytes
// is BodyTooLargeError; a request that outlives the session's deadline fails
// with G_IO_ERROR_TIMED_OUT.
//
// Lifetime: pending operations keep the session's internals alive; destroying
// the Session cancels them (they fail with a cancellation TransportError).
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.h"
#include "platform/http/trust_store.h"
#include "utils/gobject_ptr.h"

namespace pennalo::http {

struct Header {
  std::string name;
  std::string value;
};

// (bytes received so far, total bytes or -1 when unknown).
using Progress = std::function<void(std::int64_t received, std::int64_t total)>;

struct Request {
  std::string method = "GET";
  std::string url;  // absolute
  std::vector<Header> headers;
  std::optional<std::string> body;
  std::string bodyContentType = "application/json";
  bool followRedirects = false;  // false: a 3xx is the reply
  // The largest body accepted; 0: no limit. A reply announcing more is
  // refused before its body is read.
  std::size_t maxBodyBytes = 0;
  // Cancels the request when cancelled (optional; the session's own
  // cancellation applies anyway).
  GObjectPtr<GCancellable> cancellable;
};

struct Response {
  int status = 0;
  // Media type in lower case without parameters; "" when absent.
  std::string contentType;
  std::vector<std::uint8_t> body;
  std::vector<Header> headers;

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

struct DownloadRequest {
  std::string url;  // absolute http(s)
  // The extra headers for one hop, given its absolute address (called again
  // for every redirect target).
  std::function<std::vector<Header>(const std::string& url)> headersFor;
  std::filesystem::path target;  // replaced on success only
  Progress progress;
  int maxRedirects = 5;
};

// Scheme, host (lower case) and port (the scheme's default when absent) of
// an absolute address; none when it does not parse.
struct Origin {
  std::string scheme;
  std::string host;
  int port = 0;
  bool operator==(const Origin&) const = default;
};
std::optional<Origin> originOf(const std::string& url);

class Session {
 public:
  struct Options {
    TrustStore trust;
    // Socket I/O time-out, connecting included; zero means none.
    std::chrono::milliseconds timeout{0};
    // The most one send() may take from the call to the end of its body;
    // zero means none. Downloads have no deadline.
    std::chrono::milliseconds deadline{0};
  };
  explicit Session(Options options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends the request and reads the whole reply body. Throws
  // std::invalid_argument for an address that is not absolute http(s).
  async::Task<Response> send(Request request, Progress progress = {});

  // GETs the address and streams the body into `target` + ".part", checked
  // against Content-Length, then renames it over `target`; on any failure the
  // partial file is removed and `target` is left as it was. Follows at most
  // `maxRedirects` redirects itself (headers recomputed per hop). A final
  // status outside 200-299 is StatusError.
  async::Task<void> download(DownloadRequest request);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace pennalo::http
