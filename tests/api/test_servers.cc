#include "test_servers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "async/completer.h"
#include "async/task.h"
#include "isolated_environment.h"
#include "platform/http/gio_await.h"

namespace pennalo::testing {
namespace {

// Casting to unsigned char first keeps bytes above 127 from reaching g_ascii_tolower as negative
// values. Header names are stored through this function, so lookups must use lower-case names.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return s;
}

// Returns a new reference, or null after adding a non-fatal test failure. Callers then fall back:
// TestServer to plain HTTP, RawTlsServer to plain TCP.
GTlsCertificate* loadCertificate(const std::filesystem::path& certificate,
                                 const std::filesystem::path& key) {
  GError* error = nullptr;
  GTlsCertificate* cert =
      g_tls_certificate_new_from_files(certificate.c_str(), key.c_str(), &error);
  if (cert == nullptr) {
    ADD_FAILURE() << "certificate: " << error->message;
    g_error_free(error);
  }
  return cert;
}

}  // namespace

// An exact key match, so "Content-Type" finds nothing; the caller must pass "content-type".
std::optional<std::string> RecordedRequest::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

CannedReply reply(int status, const std::string& contentType, const std::string& body) {
  CannedReply r;
  r.status = status;
  r.contentType = contentType;
  r.body = body;
  return r;
}

// The content type stays CannedReply's default, application/json.
CannedReply jsonReply(int status, const std::string& json) {
  CannedReply r;
  r.status = status;
  r.body = json;
  return r;
}

// The server is given the certificate through its property, so this function's own reference is
// dropped afterwards.
TestServer::TestServer(const std::filesystem::path& certificate, const std::filesystem::path& key) {
  GTlsCertificate* cert = loadCertificate(certificate, key);
  start(cert);
  if (cert != nullptr) g_object_unref(cert);
}

TestServer::TestServer() { start(nullptr); }

// tls_ follows from whether a certificate loaded, and it also picks the scheme in origin().
void TestServer::start(GTlsCertificate* certificate) {
  tls_ = certificate != nullptr;
  server_ = tls_ ? soup_server_new("tls-certificate", certificate, nullptr)
                 : soup_server_new(nullptr, nullptr);
  // A null path registers one handler for every path; routing by path happens in handle.
  soup_server_add_handler(server_, nullptr, &TestServer::handle, this, nullptr);
  GError* error = nullptr;
  auto options = static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                      (tls_ ? SOUP_SERVER_LISTEN_HTTPS : 0));
  // If listening fails, port_ stays 0 and the test has already been marked failed.
  if (!soup_server_listen_local(server_, 0, options, &error)) {
    ADD_FAILURE() << "listen: " << error->message;
    g_error_free(error);
    return;
  }
  // The first listening URI carries the chosen port; the list and its URIs are freed here.
  GSList* uris = soup_server_get_uris(server_);
  port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

// A paused request. Both "finished" and "disconnected" call forget, which disconnects both
// handlers and drops the message reference. A null message marks the request as ended: heldEnded
// counts it and answerHeld skips it. The destructor also calls forget, so no signal can reach a
// freed Held.
struct TestServer::Held {
  SoupServerMessage* message = nullptr;  // null once it ended
  gulong finished = 0, disconnected = 0;
  static void end(SoupServerMessage*, gpointer data) { static_cast<Held*>(data)->forget(); }
  void forget() {
    if (message == nullptr) return;
    g_signal_handler_disconnect(message, finished);
    g_signal_handler_disconnect(message, disconnected);
    g_object_unref(message);
    message = nullptr;
  }
  ~Held() { forget(); }
};

// held_ is cleared first, so the handlers pointing into Held objects are disconnected while their
// messages still exist.
TestServer::~TestServer() {
  held_.clear();
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

void TestServer::hold(const std::string& path) { heldPaths_.push_back(path); }

// heldCount() minus this is the number still waiting; for example, three held requests with one
// closed by the client leave two.
int TestServer::heldEnded() const {
  int ended = 0;
  for (const auto& h : held_) ended += h->message == nullptr ? 1 : 0;
  return ended;
}

// Sets the status and a copy of the body, then unpauses so libsoup sends it. The path stays held,
// so later requests for it are paused again.
void TestServer::answerHeld(const CannedReply& answer) {
  for (const auto& h : held_) {
    if (h->message == nullptr) continue;
    soup_server_message_set_status(h->message, static_cast<guint>(answer.status), nullptr);
    soup_server_message_set_response(h->message, answer.contentType.c_str(), SOUP_MEMORY_COPY,
                                     answer.body.data(), answer.body.size());
    soup_server_message_unpause(h->message);
  }
}

// Registering the same path again replaces the earlier handler.
void TestServer::on(const std::string& path, Handler handler) {
  handlers_[path] = std::move(handler);
}

// The reply is copied into the lambda, so every request for the path gets the same answer.
void TestServer::on(const std::string& path, CannedReply reply) {
  handlers_[path] = [reply](const RecordedRequest&) { return reply; };
}

std::string TestServer::origin() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// Every request is recorded before any routing, so held requests and 404s also appear in
// requests().
void TestServer::handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                        gpointer data) {
  auto* self = static_cast<TestServer*>(data);
  RecordedRequest request;
  request.method = soup_server_message_get_method(msg);
  request.path = path;
  // libsoup passes the path without the query; the query comes from the URI and becomes "" when it
  // is absent.
  const char* query = g_uri_get_query(soup_server_message_get_uri(msg));
  request.query = query != nullptr ? query : "";
  soup_message_headers_foreach(
      soup_server_message_get_request_headers(msg),
      [](const char* name, const char* value, gpointer out) {
        (*static_cast<std::map<std::string, std::string>*>(out))[lower(name)] = value;
      },
      &request.headers);
  // An empty body may flatten to null data; the fallback with size 0 then stores "".
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  GBytes* flat = soup_message_body_flatten(body);
  gsize size = 0;
  const char* bytes = static_cast<const char*>(g_bytes_get_data(flat, &size));
  request.body.assign(bytes != nullptr ? bytes : "", size);
  g_bytes_unref(flat);
  self->requests_.push_back(request);

  // Held paths are checked before the handler map, so a held path with a handler still gets no
  // answer until answerHeld.
  if (std::find(self->heldPaths_.begin(), self->heldPaths_.end(), request.path) !=
      self->heldPaths_.end()) {
    auto held = std::make_shared<Held>();
    // The extra reference keeps the paused message alive. held.get() stays valid as signal data
    // because held_ owns the Held until the destructor.
    held->message = SOUP_SERVER_MESSAGE(g_object_ref(msg));
    held->finished = g_signal_connect(msg, "finished", G_CALLBACK(&Held::end), held.get());
    held->disconnected = g_signal_connect(msg, "disconnected", G_CALLBACK(&Held::end), held.get());
    soup_server_message_pause(msg);
    self->held_.push_back(std::move(held));
    return;
  }

  // An unregistered path gets 404, text/plain, "nope".
  auto it = self->handlers_.find(request.path);
  CannedReply answer =
      it != self->handlers_.end() ? it->second(request) : reply(404, "text/plain", "nope");
  soup_server_message_set_status(msg, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  // replace rather than append, so a name listed twice in answer.headers keeps its last value.
  for (const auto& [name, value] : answer.headers)
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  // A chunked encoding means no Content-Length header is sent; the whole body goes into one chunk
  // and the body is then marked complete.
  if (answer.chunked) {
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_set_content_type(headers, answer.contentType.c_str(), nullptr);
    SoupMessageBody* out = soup_server_message_get_response_body(msg);
    soup_message_body_append(out, SOUP_MEMORY_COPY, answer.body.data(), answer.body.size());
    soup_message_body_complete(out);
  } else {
    soup_server_message_set_response(msg, answer.contentType.c_str(), SOUP_MEMORY_COPY,
                                     answer.body.data(), answer.body.size());
  }
}

// State is shared by the server object and every serve coroutine. enable_shared_from_this lets
// onIncoming, which receives only a raw pointer as signal data, take a reference that keeps the
// state alive for its coroutine. connections also counts connections whose TLS setup failed.
struct RawTlsServer::State : std::enable_shared_from_this<RawTlsServer::State> {
  GSocketService* service = nullptr;
  GTlsCertificate* certificate = nullptr;
  std::string response;
  int connections = 0;
  // Connections kept open after the answer (a server that stalls).
  bool holdOpen = false;
  std::vector<GIOStream*> held;
};

namespace {

// Bridges the GIO callback to a Completer: the callback takes ownership of the heap copy and
// deletes it after completing it, turning a GError into a runtime_error carrying its message.
async::Task<void> handshake(GTlsConnection* tls) {
  async::Completer<void> done;
  auto* heap = new async::Completer<void>(done);
  g_tls_connection_handshake_async(
      tls, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<async::Completer<void>> c(static_cast<async::Completer<void>*>(data));
        GError* error = nullptr;
        if (g_tls_connection_handshake_finish(G_TLS_CONNECTION(source), result, &error)) {
          c->complete();
        } else {
          c->completeError(std::make_exception_ptr(std::runtime_error(error->message)));
          g_error_free(error);
        }
      },
      heap);
  co_await done.wait();
}

// Serves one connection: handshake, read the request head, write the canned
// bytes, close (or keep it open without another byte).
async::Task<void> serve(GIOStream* tlsStream, std::shared_ptr<RawTlsServer::State> state) {
  const std::string response = state->response;
  // Without a certificate the stream is the bare socket connection, so there is no handshake.
  const bool tls = G_IS_TLS_CONNECTION(tlsStream);
  try {
    if (tls) co_await handshake(G_TLS_CONNECTION(tlsStream));
    std::string head;
    GInputStream* in = g_io_stream_get_input_stream(tlsStream);
    // Over TLS it reads until the blank line that ends the head. Over plain TCP it reads once and
    // answers whatever arrived first, such as a TLS client hello that holds no HTTP head end.
    while (head.find("\r\n\r\n") == std::string::npos && (tls || head.empty())) {
      BytesPtr chunk = co_await http::readBytes(in, 4096, nullptr);
      gsize size = 0;
      const char* data = static_cast<const char*>(g_bytes_get_data(chunk.get(), &size));
      // A zero-length read is end of input; the loop stops and the response is still written.
      if (size == 0) break;
      head.append(data, size);
    }
    GBytes* bytes = g_bytes_new(response.data(), response.size());
    co_await http::writeBytes(g_io_stream_get_output_stream(tlsStream), bytes, nullptr);
    g_bytes_unref(bytes);
  } catch (const std::exception&) {
    // The client went away; nothing to serve.
  }
  // The stream keeps its reference in held until the destructor closes it, so the client sees a
  // stall rather than a close.
  if (state->holdOpen) {
    state->held.push_back(tlsStream);
    co_return;
  }
  // This drops the reference taken in onIncoming for a plain connection, or the one created by
  // g_tls_server_connection_new.
  g_io_stream_close(tlsStream, nullptr, nullptr);
  g_object_unref(tlsStream);
}

// TRUE claims the connection. A plain connection is given an extra reference because serve
// outlives this call and unrefs it at the end.
gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto state = static_cast<RawTlsServer::State*>(data)->shared_from_this();
  ++state->connections;
  if (state->certificate == nullptr) {
    g_object_ref(connection);
    async::startWithoutWaiting(serve(G_IO_STREAM(connection), state));
    return TRUE;
  }
  GError* error = nullptr;
  GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(connection), state->certificate, &error);
  // If the TLS wrapper cannot be made, the connection is dropped unserved but still counted.
  if (tls == nullptr) {
    g_error_free(error);
    return TRUE;
  }
  async::startWithoutWaiting(serve(tls, state));
  return TRUE;
}

// Consumes the address's reference, so callers pass a fresh one.
int boundPort(GSocketAddress* effective) {
  int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
  g_object_unref(effective);
  return port;
}

// Port 0 asks the kernel for any free port.
GSocketAddress* loopbackAddress() {
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  g_object_unref(loopback);
  return address;
}

}  // namespace

// The certificate is set after listening starts, but connections arrive only from the main loop,
// so it is in place before the first one. A failed load leaves a plain TCP server.
RawTlsServer::RawTlsServer(const std::filesystem::path& certificate,
                           const std::filesystem::path& key, std::string response)
    : RawTlsServer(std::move(response)) {
  state_->certificate = loadCertificate(certificate, key);
}

// On a bind failure port_ stays 0, yet the service still starts.
RawTlsServer::RawTlsServer(std::string plainResponse) : state_(std::make_shared<State>()) {
  state_->response = std::move(plainResponse);
  state_->service = g_socket_service_new();
  GSocketAddress* address = loopbackAddress();
  GSocketAddress* effective = nullptr;
  GError* error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(state_->service), address,
                                     G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
                                     &effective, &error)) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  } else {
    port_ = boundPort(effective);
  }
  g_object_unref(address);
  // The raw state pointer is the signal data; the destructor disconnects by that same pointer.
  g_signal_connect(state_->service, "incoming", G_CALLBACK(onIncoming), state_.get());
  g_socket_service_start(state_->service);
}

void RawTlsServer::holdConnectionsOpen() { state_->holdOpen = true; }

// Held streams are closed first. Stopping and closing the listener and then disconnecting
// onIncoming keep new connections from reaching the state; coroutines still running keep it alive
// through their own reference.
RawTlsServer::~RawTlsServer() {
  for (GIOStream* stream : state_->held) {
    g_io_stream_close(stream, nullptr, nullptr);
    g_object_unref(stream);
  }
  g_socket_service_stop(state_->service);
  g_socket_listener_close(G_SOCKET_LISTENER(state_->service));
  g_signal_handlers_disconnect_by_data(state_->service, state_.get());
  g_object_unref(state_->service);
  if (state_->certificate != nullptr) g_object_unref(state_->certificate);
}

int RawTlsServer::connections() const { return state_->connections; }

// The socket listens but never accepts, so clients' connections complete into a backlog of up to
// 16 and then wait.
SilentSocket::SilentSocket() {
  socket_ =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GSocketAddress* address = loopbackAddress();
  g_socket_bind(socket_, address, TRUE, nullptr);
  g_object_unref(address);
  g_socket_set_listen_backlog(socket_, 16);
  g_socket_listen(socket_, nullptr);
  port_ = boundPort(g_socket_get_local_address(socket_, nullptr));
}

SilentSocket::~SilentSocket() {
  close();
  g_object_unref(socket_);
}

void SilentSocket::waitForConnection(std::chrono::milliseconds timeout) {
  // The listening socket turns readable when a connection is queued; its
  // source wakes the loop for that, so nothing is polled on a timer.
  GSource* readable = g_socket_create_source(socket_, G_IO_IN, nullptr);
  g_source_set_callback(
      readable, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
  // The callback removes its source after one wake; the predicate rechecks readability each turn.
  g_source_attach(readable, nullptr);
  runLoopUntil(
      "a connection to the silent socket",
      [this] { return (g_socket_condition_check(socket_, G_IO_IN) & G_IO_IN) != 0; }, timeout);
  g_source_destroy(readable);
  g_source_unref(readable);
}

// Closes only when still open, so an explicit close() followed by the destructor is harmless.
void SilentSocket::close() {
  if (!g_socket_is_closed(socket_)) g_socket_close(socket_, nullptr);
}

// Binds port 0 without listening, reads the port, then closes it, so at return nothing listens on
// that port.
int closedPort() {
  GSocket* socket =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GSocketAddress* address = loopbackAddress();
  g_socket_bind(socket, address, TRUE, nullptr);
  g_object_unref(address);
  int port = boundPort(g_socket_get_local_address(socket, nullptr));
  g_socket_close(socket, nullptr);
  g_object_unref(socket);
  return port;
}

// With PENNALO_BUILD_DIR unset, the result is "./devcerts" relative to the working directory.
std::filesystem::path devCertDir() {
  const char* build = std::getenv("PENNALO_BUILD_DIR");
  return std::filesystem::path(build != nullptr ? build : ".") / "devcerts";
}

void makeOtherCa(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "server.ext") << "basicConstraints=CA:FALSE\n"
                                       "keyUsage=digitalSignature,keyEncipherment\n"
                                       "extendedKeyUsage=serverAuth\n"
                                       "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
  // The directory is wrapped in single quotes for the shell, so a path containing a single quote
  // breaks the commands.
  const std::string cd = "cd '" + dir.string() + "' && ";
  for (const char* step :
       {"openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj /CN=Other-Test-CA "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign "
        "-keyout ca.key -out ca.pem",
        "openssl req -newkey rsa:2048 -nodes -sha256 -subj /CN=127.0.0.1 -keyout server.key "
        "-out server.csr",
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 "
        "-sha256 -extfile server.ext -out server.pem"}) {
    std::string command = cd + step + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << step;
  }
}

// Reads the whole file as raw bytes; a missing file yields an empty vector.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace pennalo::testing
