// The exceptions of the HTTP layer. A transport failure carries GIO's error
// (domain and code) so that callers can classify it; the other kinds are
// failures the layer detects itself. Messages never contain headers or
// bodies.
#pragma once

#include <glib.h>

#include <stdexcept>
#include <string>

namespace pennalo::http {

// A failure of the connection or the protocol, as GIO/libsoup reported it.
class TransportError : public std::runtime_error {
 public:
  TransportError(GQuark domain, int code, const std::string& message);
  // Takes the error's domain, code and message (does not free it).
  static TransportError fromGError(const GError* error);

  GQuark domain() const { return domain_; }
  int code() const { return code_; }
  bool is(GQuark domain, int code) const { return domain_ == domain && code_ == code; }

 private:
  GQuark domain_;
  int code_;
};

// The request was cancelled by its own side: its session went (the app
// shuts down) or the caller cancelled it (a view that went). Not a failure
// of the server or the connection; whoever still looks at it ends silently.
// GIO's cancellation as domain and code.
class CancelledError : public TransportError {
 public:
  CancelledError();
};

// A reply whose status the request does not accept (downloads: outside
// 200-299, or a redirect beyond the limit).
class StatusError : public std::runtime_error {
 public:
  StatusError(int status, const std::string& message);
  int status() const { return status_; }

 private:
  int status_;
};

// The connection ended before the body announced by Content-Length was in.
class TruncatedBodyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A reply body larger than the request allows (announced or received); the
// rest of it is not read.
class BodyTooLargeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A body that does not decode as its content type says (malformed JSON).
class BodyFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pennalo::http
