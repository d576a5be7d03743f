// Loopback peers for the HTTP tests: a SoupServer (HTTPS with a given
// certificate, or plain HTTP) that records every request and answers from a
// handler; a raw TLS server that writes canned bytes (for replies libsoup's
// server would never send, such as a body shorter than its Content-Length);
// and a socket that accepts connections into its backlog but never answers.
// Everything listens on 127.0.0.1 only.
#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pennalo::testing {

struct RecordedRequest {
  std::string method;
  std::string path;                            // without the query
  std::string query;                           // "" when none
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::optional<std::string> header(const std::string& lowerName) const;
};

struct CannedReply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool chunked = false;  // no Content-Length
};

CannedReply jsonReply(int status, const std::string& json);
CannedReply reply(int status, const std::string& contentType, const std::string& body);

class TestServer {
 public:
  using Handler = std::function<CannedReply(const RecordedRequest&)>;

  // HTTPS with the PEM certificate and key files.
  TestServer(const std::filesystem::path& certificate, const std::filesystem::path& key);
  // Plain HTTP.
  TestServer();
  ~TestServer();

  // Replies for requests whose path (without query) is `path`; other paths
  // get 404.
  void on(const std::string& path, Handler handler);
  void on(const std::string& path, CannedReply reply);

  int port() const { return port_; }
  // "https://127.0.0.1:PORT" (or http).
  std::string origin() const;
  const std::vector<RecordedRequest>& requests() const { return requests_; }
  void clearRequests() { requests_.clear(); }

  // From now on requests for `path` get no answer until answerHeld() (a
  // server that answers late, or never).
  void hold(const std::string& path);
  // How many held requests came in, and how many of them ended: answered,
  // or their connection closed by the client.
  int heldCount() const { return static_cast<int>(held_.size()); }
  int heldEnded() const;
  // Answers the held requests that are still open with `reply`.
  void answerHeld(const CannedReply& reply);

 private:
  struct Held;
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                     gpointer self);
  void start(GTlsCertificate* certificate);

  SoupServer* server_ = nullptr;
  int port_ = 0;
  bool tls_ = false;
  std::map<std::string, Handler> handlers_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::string> heldPaths_;
  std::vector<std::shared_ptr<Held>> held_;
};

// Accepts TLS connections and answers each request with `response` (raw
// bytes, status line and headers included), then closes the connection.
// Without a certificate it speaks plain TCP and answers the first bytes it
// gets, whatever they are (a plain-HTTP server meeting a TLS client).
class RawTlsServer {
 public:
  RawTlsServer(const std::filesystem::path& certificate, const std::filesystem::path& key,
               std::string response);
  explicit RawTlsServer(std::string plainResponse);
  ~RawTlsServer();
  int port() const { return port_; }
  int connections() const;
  // From now on the connections stay open after the answer, without another
  // byte (a server that stalls mid-reply); closed when this object goes.
  void holdConnectionsOpen();

  struct State;

 private:
  std::shared_ptr<State> state_;
  int port_ = 0;
};

// A listening socket that never accepts: connecting succeeds (the kernel's
// backlog), but no byte is ever read or written.
class SilentSocket {
 public:
  SilentSocket();
  ~SilentSocket();
  int port() const { return port_; }
  // Runs the loop until a client's connection waits in the backlog (fails
  // the test after `timeout`).
  void waitForConnection(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Stops listening: connections waiting on the socket are reset, new ones
  // refused (a test's end, so that nothing waits for an answer any more).
  void close();

 private:
  GSocket* socket_ = nullptr;
  int port_ = 0;
};

// A port on 127.0.0.1 with nothing listening.
int closedPort();

// The build's demo certificates.
std::filesystem::path devCertDir();

// A second CA and a server certificate for 127.0.0.1 signed by it, made with
// openssl in `dir`: dir/ca.pem, dir/server.pem, dir/server.key.
void makeOtherCa(const std::filesystem::path& dir);

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& file);

}  // namespace pennalo::testing
