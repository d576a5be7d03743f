#include "data/api/pennalo_result.h"

#include <gio/gio.h>

#include <iostream>

#include "data/errors/certificate_connection_error.h"
#include "data/errors/missing_moodle_credentials_error.h"
#include "data/errors/network_connection_error.h"
#include "data/errors/server_unreachable_error.h"
#include "data/errors/unauthenticated_error.h"
#include "data/errors/unknown_credentials_error.h"
#include "data/errors/unknown_error.h"
#include "data/errors/unknown_server_response_error.h"
#include "data/errors/untis_has_problems_error.h"
#include "platform/http/http_errors.h"

namespace pennalo {
namespace {

void debugLine(const std::string& text) { std::cout << text << std::endl; }

PennaloErrorPtr unknown(const std::string& debugText) {
  debugLine(debugText);
  return std::make_shared<UnknownError>(UnknownError::kGenericMessage);
}

// Failures below the HTTP layer that mean "the server cannot be reached":
// refused, reset or closed connections (also in the middle of a reply),
// unreachable hosts and networks, and failed name lookups.
bool isSocketFailure(const http::TransportError& e) {
  if (e.domain() == G_RESOLVER_ERROR) return true;
  if (e.domain() != G_IO_ERROR) return false;
  switch (e.code()) {
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_CONNECTION_CLOSED:  // also EPIPE and ECONNRESET
    case G_IO_ERROR_PARTIAL_INPUT:      // "connection closed unexpectedly"
    case G_IO_ERROR_NOT_CONNECTED:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_HOST_NOT_FOUND:
      return true;
    default:
      return false;
  }
}

// A value under "message" or "error" that is not a string: the server always
// sends strings there, so this is a reply the app does not understand.
PennaloErrorPtr strangeValue(const Json& value) {
  debugLine("Unbekannter Fehler: " + value.dump());
  return std::make_shared<UnknownServerResponseError>();
}

PennaloErrorPtr unknownText(const std::string& text) {
  debugLine("Unbekannter Fehler: " + text);
  return std::make_shared<UnknownError>(text);
}

}  // namespace

PennaloErrorPtr errorForException(std::exception_ptr exception) {
  try {
    std::rethrow_exception(std::move(exception));
  } catch (const http::CancelledError&) {
    // Cancelled by the app itself (its sessions went at shutdown): nobody
    // waits for the outcome, and it is no failure to note.
    return std::make_shared<UnknownError>(UnknownError::kGenericMessage);
  } catch (const http::TransportError& e) {
    if (e.is(G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE))
      return std::make_shared<CertificateConnectionError>();
    if (isSocketFailure(e) || e.is(G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
      return std::make_shared<NetworkConnectionError>();
    return unknown(e.what());
  } catch (const http::TruncatedBodyError&) {
    // The connection ended before the announced body was in.
    return std::make_shared<NetworkConnectionError>();
  } catch (const http::BodyTooLargeError&) {
    return std::make_shared<UnknownServerResponseError>();
  } catch (const std::exception& e) {
    return unknown(e.what());
  } catch (...) {
    return unknown("unknown exception");
  }
}

PennaloErrorPtr errorForJson(const Json& json) {
  if (!json.is_object()) return std::make_shared<UnknownServerResponseError>();
  if (json.contains("missing_moodle_credentials"))
    return std::make_shared<MissingMoodleCredentiasError>();
  if (auto it = json.find("message"); it != json.end()) {
    if (!it->is_string()) return strangeValue(*it);
    const auto& message = it->get_ref<const std::string&>();
    if (message == "Unauthenticated.") return std::make_shared<UnauthenticatedError>();
    return unknownText(message);
  }
  if (auto it = json.find("error"); it != json.end()) {
    if (!it->is_string()) return strangeValue(*it);
    const auto& error = it->get_ref<const std::string&>();
    if (error == "Unbekannte Anmeldedaten.") return std::make_shared<UnknownCredentialsError>();
    if (error == "Unreachable") return std::make_shared<UnknownError>("Unreachable");
    if (error == "Der Moodle-Server ist derzeit nicht erreichbar." ||
        error == "Der Korvin-Server ist derzeit nicht erreichbar.")
      return std::make_shared<ServerUnreachableError>();
    if (error == "Untis funktioniert gerade nicht korrekt.")
      return std::make_shared<UntisHasProblemsError>();
    return unknownText(error);
  }
  return std::make_shared<UnknownServerResponseError>();
}

}  // namespace pennalo
