// The crash-report collector: accepts envelopes POSTed to the path that the
// crash DSN implies ("https://KEY@HOST:PORT/ID" -> "/api/ID/envelope/") when
// they carry the DSN's public key in the app's auth header
// ("X-Crash-Auth: Pennalo crash_version=1, crash_client=..., crash_key=KEY";
// the wire format is described in lib/platform/crash/crash_event.h), and stores
// each body as one file in <state-dir>/crash/ (0600). The newest kMaxEnvelopes
// are kept; older ones are removed.
//
// Replies: 200 {"id": event id or ""}; 401 for a missing or wrong key; 405 for
// another method; 413 for a body over kMaxEnvelopeBytes; 415 for a compressed
// body (the app's client sends plain envelopes).
#pragma once

#include <libsoup/soup.h>

#include <cstddef>
#include <string>

#include "server_context.h"

namespace pennalo::devserver {

inline constexpr std::size_t kMaxEnvelopeBytes = 1 << 20;
inline constexpr std::size_t kMaxEnvelopes = 500;

void handleEnvelope(ServerContext& context, SoupServerMessage* msg);

// The path of the envelope endpoint for a DSN, and its public key. Throws
// std::invalid_argument for a DSN without key or project id.
struct CrashDsn {
  std::string publicKey;
  std::string envelopePath;
};
CrashDsn parseCrashDsn(const std::string& dsn);

}  // namespace pennalo::devserver
