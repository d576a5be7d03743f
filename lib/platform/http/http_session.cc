/*
 * Runs HTTP requests on a libsoup session from the loop thread. send() builds a SoupMessage from
 * the Request, awaits the headers and reads the body into memory in 64 KiB chunks, checking it
 * against the size limit and the announced length. download() follows redirects itself, one
 * message per hop, then streams the last reply's body into "<target>.part", syncs it and renames
 * it into place. Each request owns a RequestScope whose private cancellable is tripped by the
 * session, the caller, a deadline or a failed trust check. Its explain() then reports the cause
 * instead of the bare cancellation.
 */
#include "platform/http/http_session.h"

#include <fcntl.h>
#include <gio/gunixoutputstream.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "async/timing.h"
#include "platform/http/gio_await.h"
#include "platform/http/http_errors.h"
#include "platform/http/requests_in_flight.h"

namespace pennalo::http {
namespace {

// Requests under way (loop thread only); one Counted lives in each running
// send() and download().
std::size_t inFlight = 0;
// RAII counter: the decrement runs on every exit from the coroutine, whether by return, exception
// or destruction of its frame. Copying is deleted so each increment has exactly one decrement.
struct Counted {
  Counted() { ++inFlight; }
  ~Counted() { --inFlight; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
};

constexpr std::size_t kChunkSize = 64 * 1024;
// The same parse flags build messages and resolve redirect targets, so both read an address alike.
const auto kUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return s;
}

GObjectPtr<SoupMessage> buildMessage(const Request& request) {
  auto origin = originOf(request.url);
  if (!origin || (origin->scheme != "https" && origin->scheme != "http"))
    throw std::invalid_argument("HTTP: not an absolute http(s) address");
  GError* error = nullptr;
  GUri* uri = g_uri_parse(request.url.c_str(), kUriFlags, &error);
  if (uri == nullptr) {
    g_clear_error(&error);
    throw std::invalid_argument("HTTP: address does not parse");
  }
  SoupMessage* message = soup_message_new_from_uri(request.method.c_str(), uri);
  g_uri_unref(uri);
  if (message == nullptr) throw std::invalid_argument("HTTP: address refused by libsoup");
  auto owned = GObjectPtr<SoupMessage>::adopt(message);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  // Replace, not append: a name given twice keeps its last value.
  for (const auto& h : request.headers)
    soup_message_headers_replace(headers, h.name.c_str(), h.value.c_str());
  if (request.body) {
    GBytes* body = g_bytes_new(request.body->data(), request.body->size());
    soup_message_set_request_body_from_bytes(message, request.bodyContentType.c_str(), body);
    g_bytes_unref(body);
  }
  if (!request.followRedirects) soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  return owned;
}

// The body length the reply announces, or -1 when it gives none or the body
// is content-encoded (the decoded length differs).
std::int64_t announcedLength(SoupMessageHeaders* headers) {
  // E.g. chunked or read-to-close replies give -1. So does Content-Length 500 with gzip coding,
  // since 500 counts the encoded bytes.
  if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) return -1;
  const char* coding = soup_message_headers_get_one(headers, "Content-Encoding");
  if (coding != nullptr && g_ascii_strcasecmp(coding, "identity") != 0) return -1;
  return soup_message_headers_get_content_length(headers);
}

std::vector<Header> responseHeaders(SoupMessage* message) {
  std::vector<Header> out;
  soup_message_headers_foreach(
      soup_message_get_response_headers(message),
      [](const char* name, const char* value, gpointer data) {
        static_cast<std::vector<Header>*>(data)->push_back({name, value});
      },
      &out);
  return out;
}

// Only these five count; a 300 or 304, say, ends download()'s redirect loop and then fails its 2xx
// check.
bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// An announced length of -1 skips the check; otherwise any mismatch throws, e.g. 600 of 1000
// bytes.
void checkLength(std::int64_t announced, std::int64_t received) {
  if (announced >= 0 && received != announced)
    throw TruncatedBodyError("HTTP: body ended after " + std::to_string(received) + " of " +
                             std::to_string(announced) + " bytes");
}

}  // namespace

// ASCII case-insensitive; when a name repeats, the first one in reply order wins.
std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& h : headers)
    if (h.name.size() == name.size() &&
        g_ascii_strncasecmp(h.name.data(), name.data(), name.size()) == 0)
      return h.value;
  return std::nullopt;
}

std::optional<Origin> originOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  Origin o;
  o.scheme = lower(g_uri_get_scheme(uri));
  const char* host = g_uri_get_host(uri);
  o.host = host != nullptr ? lower(host) : "";
  o.port = g_uri_get_port(uri);
  if (o.port < 0) o.port = o.scheme == "https" ? 443 : o.scheme == "http" ? 80 : 0;
  g_uri_unref(uri);
  if (o.host.empty()) return std::nullopt;
  return o;
}

// Held through shared_ptr by the Session and by each running request, so a request that outlives
// its Session keeps the soup session, the cancellable and the trust database.
struct Session::Impl {
  GObjectPtr<SoupSession> soup;
  GObjectPtr<GCancellable> cancel;
  GObjectPtr<GTlsDatabase> database;  // the session's trust
  std::chrono::milliseconds deadline{0};
};

namespace {

// One request's own cancellation: cancelled by the session, by the caller's
// cancellable, by the deadline, or by a connection that fails the trust
// check. Lives in the request's coroutine frame; the signal and timer
// handlers are gone when it is.
class RequestScope {
 public:
  // Every cause cancels one private cancellable, the only one the request's operations see; the
  // handlers get the heap State, not the scope.
  RequestScope(GCancellable* sessionCancel, GTlsDatabase* database, GCancellable* callerCancel,
               std::chrono::milliseconds deadline)
      : state_(std::make_unique<State>()) {
    state_->cancel = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    state_->database = GObjectPtr<GTlsDatabase>::share(database);
    link(sessionCancel);
    link(callerCancel);
    // A deadline of zero or less means no timer; the deadline covers headers and body alike.
    if (deadline.count() > 0)
      timer_ = g_timeout_add(static_cast<guint>(deadline.count()), &RequestScope::onDeadline,
                             state_.get());
  }
  // The handlers are removed before State is freed, so none runs on a dangling pointer. A timer
  // that fired has already removed itself, hence the timedOut test.
  ~RequestScope() {
    for (auto& [cancellable, id] : links_) g_cancellable_disconnect(cancellable.get(), id);
    if (timer_ != 0 && !state_->timedOut) g_source_remove(timer_);
    for (auto& [message, id] : checks_) g_signal_handler_disconnect(message.get(), id);
  }
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;

  GCancellable* cancellable() const { return state_->cancel.get(); }

  // Checks the connection of `message` against the session's trust just
  // before the request is written to it.
  void watch(SoupMessage* message) {
    // Connected per message, so download() checks every redirect hop.
    gulong id =
        g_signal_connect(message, "starting", G_CALLBACK(&RequestScope::onStarting), state_.get());
    checks_.emplace_back(GObjectPtr<SoupMessage>::share(message), id);
  }

  // The error that explains a failed request: a refused connection or the
  // deadline rather than the cancellation they caused; a cancellation the
  // session or the caller asked for as CancelledError. Any other failure
  // stays as it is.
  std::exception_ptr explain(std::exception_ptr failure) const {
    // A refusal or a timeout also cancels the private cancellable, so both are tested before the
    // cancellation case.
    if (state_->refused)
      return std::make_exception_ptr(
          TransportError(G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE,
                         "TLS: the connection does not lead to the trusted certificates"));
    if (state_->timedOut)
      return std::make_exception_ptr(
          TransportError(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "HTTP: the request took too long"));
    // E.g. a reset connection stays a TransportError even if the caller cancelled meanwhile; only
    // GIO's cancelled error becomes CancelledError.
    if (cancelledBySource() && isCancellation(failure))
      return std::make_exception_ptr(CancelledError());
    return failure;
  }

 private:
  struct State {
    GObjectPtr<GCancellable> cancel;
    GObjectPtr<GTlsDatabase> database;
    bool refused = false;
    bool timedOut = false;
  };

  bool cancelledBySource() const {
    for (const auto& source : sources_)
      if (g_cancellable_is_cancelled(source.get())) return true;
    return false;
  }

  static bool isCancellation(std::exception_ptr failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const TransportError& e) {
      return e.is(G_IO_ERROR, G_IO_ERROR_CANCELLED);
    } catch (...) {
      return false;
    }
  }

  void link(GCancellable* source) {
    if (source == nullptr) return;
    // Kept even when it is already cancelled, so cancelledBySource() still sees it though no link
    // is recorded.
    sources_.push_back(GObjectPtr<GCancellable>::share(source));
    gulong id = g_cancellable_connect(source, G_CALLBACK(+[](GCancellable*, gpointer data) {
                                        g_cancellable_cancel(static_cast<GCancellable*>(data));
                                      }),
                                      state_->cancel.get(), nullptr);
    // 0: `source` was cancelled already and the handler ran at once.
    if (id != 0) links_.emplace_back(GObjectPtr<GCancellable>::share(source), id);
  }

  static gboolean onDeadline(gpointer data) {
    auto* state = static_cast<State*>(data);
    // Set before cancelling, so explain() reports the timeout rather than the cancellation it
    // causes.
    state->timedOut = true;
    g_cancellable_cancel(state->cancel.get());
    return G_SOURCE_REMOVE;
  }

  // Runs when the request is about to be written, on a new or a reused
  // connection. A resumed TLS session skips the certificate check of the
  // handshake, so the peer's chain is verified here for every request.
  static void onStarting(SoupMessage* message, gpointer data) {
    auto* state = static_cast<State*>(data);
    GUri* uri = soup_message_get_uri(message);
    // Plain http requests go unchecked.
    if (uri == nullptr || g_strcmp0(g_uri_get_scheme(uri), "https") != 0) return;
    if (!trusted(state->database.get(), message)) {
      state->refused = true;
      g_cancellable_cancel(state->cancel.get());
    }
  }

  static bool trusted(GTlsDatabase* database, SoupMessage* message) {
    GTlsCertificate* peer = soup_message_get_tls_peer_certificate(message);
    GUri* uri = soup_message_get_uri(message);
    // A missing database, peer certificate or host counts as untrusted, so the request is refused
    // rather than sent unchecked.
    if (database == nullptr || peer == nullptr || g_uri_get_host(uri) == nullptr) return false;
    const int port = g_uri_get_port(uri) > 0 ? g_uri_get_port(uri) : 443;
    auto identity = GObjectPtr<GSocketConnectable>::adopt(
        g_network_address_new(g_uri_get_host(uri), static_cast<guint16>(port)));
    GError* error = nullptr;
    GTlsCertificateFlags flags = g_tls_database_verify_chain(
        database, peer, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity.get(), nullptr,
        G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
    const bool failed = error != nullptr;
    g_clear_error(&error);
    // Trusted only with no error and no flag at all; any single flag, an unknown issuer for
    // instance, refuses the connection.
    return !failed && flags == 0;
  }

  std::unique_ptr<State> state_;
  // The session's and the caller's cancellables.
  std::vector<GObjectPtr<GCancellable>> sources_;
  std::vector<std::pair<GObjectPtr<GCancellable>, gulong>> links_;
  std::vector<std::pair<GObjectPtr<SoupMessage>, gulong>> checks_;
  guint timer_ = 0;
};

void refuseLength(std::size_t limit, std::int64_t length) {
  // A limit of 0 means no limit, and -1 (nothing announced) never exceeds one. E.g. a limit of
  // 1000 with Content-Length 1500 throws before any body is read.
  if (limit > 0 && length > static_cast<std::int64_t>(limit))
    throw BodyTooLargeError("HTTP: reply body larger than " + std::to_string(limit) + " bytes");
}

}  // namespace

Session::Session(Options options) : impl_(std::make_shared<Impl>()) {
  // Rounded up to whole seconds: 1500 ms gives 2, 1 ms gives 1, and 0 stays 0.
  const auto seconds = static_cast<guint>((options.timeout.count() + 999) / 1000);
  impl_->soup = GObjectPtr<SoupSession>::adopt(soup_session_new_with_options(
      "tls-database", options.trust.database(), "timeout", seconds, nullptr));
  impl_->cancel = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  impl_->database = GObjectPtr<GTlsDatabase>::share(options.trust.database());
  impl_->deadline = options.deadline;
}

// Running requests then end with CancelledError, since this cancellable is a source in each of
// their scopes.
Session::~Session() { g_cancellable_cancel(impl_->cancel.get()); }

std::size_t requestsInFlight() { return inFlight; }

async::Task<Response> Session::send(Request request, Progress progress) {
  Counted counted;
  // This copy keeps the session alive while the request runs, even after the Session is destroyed.
  std::shared_ptr<Impl> impl = impl_;
  GObjectPtr<SoupMessage> message = buildMessage(request);
  RequestScope scope(impl->cancel.get(), impl->database.get(), request.cancellable.get(),
                     impl->deadline);
  // Watched before sending, so the trust check is in place for the first write.
  scope.watch(message.get());
  const std::size_t limit = request.maxBodyBytes;
  Response response;
  std::exception_ptr failure;
  try {
    GObjectPtr<GInputStream> stream =
        co_await sendMessage(impl->soup.get(), message.get(), scope.cancellable());
    response.status = static_cast<int>(soup_message_get_status(message.get()));
    SoupMessageHeaders* headers = soup_message_get_response_headers(message.get());
    if (const char* type = soup_message_headers_get_content_type(headers, nullptr))
      response.contentType = lower(type);
    response.headers = responseHeaders(message.get());
    const std::int64_t announced = announcedLength(headers);
    // Refused on the announced length before any read; the loop also checks the running total, for
    // replies that announce none.
    refuseLength(limit, announced);
    std::int64_t received = 0;
    for (;;) {
      BytesPtr chunk = co_await readBytes(stream.get(), kChunkSize, scope.cancellable());
      gsize size = 0;
      const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk.get(), &size));
      if (size == 0) break;
      received += static_cast<std::int64_t>(size);
      // Checked before appending, so the body in memory never passes the limit.
      refuseLength(limit, received);
      response.body.insert(response.body.end(), data, data + size);
      if (progress) progress(received, announced);
    }
    checkLength(announced, received);
  } catch (...) {
    // Every failure, this layer's own included, goes through explain(), so a deadline or a refusal
    // shows as itself.
    failure = scope.explain(std::current_exception());
  }
  if (failure) std::rethrow_exception(failure);
  co_return response;
}

async::Task<void> Session::download(DownloadRequest request) {
  Counted counted;
  std::shared_ptr<Impl> impl = impl_;
  // No caller cancellable and no deadline: only the session, its timeout or a trust refusal stop a
  // download.
  RequestScope scope(impl->cancel.get(), impl->database.get(), nullptr,
                     std::chrono::milliseconds(0));
  std::string url = request.url;
  GObjectPtr<SoupMessage> message;
  GObjectPtr<GInputStream> stream;
  int status = 0;
  // hop counts the redirects followed: with maxRedirects 2, hops 0 and 1 follow their redirects,
  // and a third redirect reply at hop 2 throws.
  for (int hop = 0;; ++hop) {
    Request hopRequest;
    hopRequest.url = url;
    // headersFor is asked anew for each hop's URL, so the headers can differ per destination.
    if (request.headersFor) hopRequest.headers = request.headersFor(url);
    message = buildMessage(hopRequest);
    scope.watch(message.get());
    std::exception_ptr refused;
    try {
      stream = co_await sendMessage(impl->soup.get(), message.get(), scope.cancellable());
    } catch (...) {
      refused = scope.explain(std::current_exception());
    }
    if (refused) std::rethrow_exception(refused);
    status = static_cast<int>(soup_message_get_status(message.get()));
    const char* location =
        soup_message_headers_get_one(soup_message_get_response_headers(message.get()), "Location");
    // A redirect status without Location ends the loop as a final reply and then fails the 2xx
    // check.
    if (!isRedirect(status) || location == nullptr) break;
    if (hop >= request.maxRedirects)
      throw StatusError(status,
                        "HTTP: more than " + std::to_string(request.maxRedirects) + " redirects");
    gchar* next = g_uri_resolve_relative(url.c_str(), location, kUriFlags, nullptr);
    if (next == nullptr) throw StatusError(status, "HTTP: redirect to an invalid address");
    url = next;
    g_free(next);
    auto origin = originOf(url);
    if (!origin || (origin->scheme != "https" && origin->scheme != "http"))
      throw StatusError(status, "HTTP: redirect to a non-HTTP address");
  }
  if (status < 200 || status > 299)
    throw StatusError(status, "HTTP status " + std::to_string(status));

  const std::int64_t announced = announcedLength(soup_message_get_response_headers(message.get()));
  // The body reaches the target name only through the final rename, so a failed download leaves
  // nothing under that name.
  const std::filesystem::path part = request.target.string() + ".part";
  // A stale partial file (or anything planted under its name) goes first, so
  // the exclusive create below never writes through a link.
  if (::unlink(part.c_str()) != 0 && errno != ENOENT)
    throw std::system_error(errno, std::generic_category(), "download: cannot clear partial file");
  // If anything reappears under the name after the unlink, O_EXCL fails instead of opening it;
  // 0600 gives owner-only access.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    throw std::system_error(errno, std::generic_category(), "download: cannot create file");
  // TRUE: closing the stream also closes fd.
  auto out = GObjectPtr<GOutputStream>::adopt(g_unix_output_stream_new(fd, TRUE));

  std::exception_ptr failure;
  try {
    std::int64_t received = 0;
    for (;;) {
      BytesPtr chunk = co_await readBytes(stream.get(), kChunkSize, scope.cancellable());
      const gsize size = g_bytes_get_size(chunk.get());
      if (size == 0) break;
      // Each chunk is written in full before the next read, so only one chunk is held at a time.
      co_await writeBytes(out.get(), chunk.get(), scope.cancellable());
      received += static_cast<std::int64_t>(size);
      if (request.progress) request.progress(received, announced);
    }
    checkLength(announced, received);
    // The worker's errno is its own: the error code travels back as a value.
    const int syncError =
        co_await async::runOnWorker([fd] { return ::fdatasync(fd) == 0 ? 0 : errno; });
    if (syncError != 0)
      throw std::system_error(syncError, std::generic_category(), "download: sync failed");
    GError* error = nullptr;
    if (!g_output_stream_close(out.get(), nullptr, &error)) {
      auto e = TransportError::fromGError(error);
      g_error_free(error);
      throw e;
    }
    std::error_code ec;
    // The target is in the same directory as the part file; an existing target is replaced.
    std::filesystem::rename(part, request.target, ec);
    if (ec) throw std::system_error(ec, "download: cannot move the file into place");
  } catch (...) {
    failure = scope.explain(std::current_exception());
  }
  if (failure) {
    // Cleanup errors are ignored so the caller sees the original failure; closing the stream also
    // closes fd.
    g_output_stream_close(out.get(), nullptr, nullptr);
    ::unlink(part.c_str());
    std::rethrow_exception(failure);
  }
}

}  // namespace pennalo::http
