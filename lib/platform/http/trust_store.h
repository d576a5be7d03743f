// TLS trust for an HTTP session: which certificates a server's chain may lead
// to. Built once and shared by reference counting.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <span>

#include "utils/gobject_ptr.h"

namespace pennalo::http {

class TrustStore {
 public:
  // Trusts exactly the certificates in `pem` and nothing else (no system
  // roots). Throws std::invalid_argument when `pem` holds no certificate.
  static TrustStore pinned(std::span<const std::uint8_t> pem);

  // The system's trusted roots, plus the certificates in `extraPem` when it
  // is not empty (a demo deployment's own CA).
  static TrustStore systemWith(std::span<const std::uint8_t> extraPem);

  GTlsDatabase* database() const { return database_.get(); }

 private:
  explicit TrustStore(GObjectPtr<GTlsDatabase> db) : database_(std::move(db)) {}
  GObjectPtr<GTlsDatabase> database_;
};

}  // namespace pennalo::http
