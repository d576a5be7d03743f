/*
 * Builds the HTTP layer's exceptions; a transport error's message is the error domain's name, a
 * colon and GIO's own message.
 */
#include "platform/http/http_errors.h"

#include <gio/gio.h>

namespace pennalo::http {

TransportError::TransportError(GQuark domain, int code, const std::string& message)
    : std::runtime_error(message), domain_(domain), code_(code) {}

TransportError TransportError::fromGError(const GError* error) {
  // A null error still yields an exception, with domain and code 0, so callers can throw without
  // checking.
  if (error == nullptr) return TransportError(0, 0, "unknown transport failure");
  return TransportError(error->domain, error->code,
                        std::string(g_quark_to_string(error->domain)) + ": " + error->message);
}

CancelledError::CancelledError()
    : TransportError(G_IO_ERROR, G_IO_ERROR_CANCELLED, "HTTP: the request was cancelled") {}

StatusError::StatusError(int status, const std::string& message)
    : std::runtime_error(message), status_(status) {}

}  // namespace pennalo::http
