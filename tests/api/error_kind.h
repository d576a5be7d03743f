// The kind of a PennaloError as its class name, for tables of expected
// results.
#pragma once

#include <string>

#include "data/errors/certificate_connection_error.h"
#include "data/errors/missing_moodle_credentials_error.h"
#include "data/errors/network_connection_error.h"
#include "data/errors/server_unreachable_error.h"
#include "data/errors/unauthenticated_error.h"
#include "data/errors/unknown_credentials_error.h"
#include "data/errors/unknown_error.h"
#include "data/errors/unknown_server_response_error.h"
#include "data/errors/untis_has_problems_error.h"

namespace pennalo::testing {

// Returns "none" for a null pointer and "?" for an error of none of the listed kinds. The checks
// run in order and the first is<> that holds decides the name, so the order matters if an error
// answers to more than one kind.
inline std::string errorKind(const PennaloErrorPtr& e) {
  if (!e) return "none";
  if (e->is<CertificateConnectionError>()) return "CertificateConnectionError";
  if (e->is<NetworkConnectionError>()) return "NetworkConnectionError";
  if (e->is<ServerUnreachableError>()) return "ServerUnreachableError";
  if (e->is<UnauthenticatedError>()) return "UnauthenticatedError";
  if (e->is<UnknownCredentialsError>()) return "UnknownCredentialsError";
  if (e->is<UnknownServerResponseError>()) return "UnknownServerResponseError";
  if (e->is<UntisHasProblemsError>()) return "UntisHasProblemsError";
  if (e->is<MissingMoodleCredentiasError>()) return "MissingMoodleCredentiasError";
  if (e->is<UnknownError>()) return "UnknownError";
  return "?";
}

}  // namespace pennalo::testing
