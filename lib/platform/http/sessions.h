// The app's HTTP sessions and its one trust policy.
//
// The Pennalo server is trusted only through the pinned certificate, and
// every address on its host and port (API calls, course thumbnails, crash
// reports, a download or a video that happens to live there) goes through
// the one pinned session. glib-networking resumes TLS sessions across
// libsoup sessions by address and port, so a second session with a wider
// trust must never talk to that server. Every other address gets the
// ordinary trust: the system roots plus the extra CA of a demo build.
//
// Nothing else in the app creates a libsoup session or decides trust.
// Created once by the entry (and by tests), shared by reference counting;
// use on the loop's thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/http_session.h"
#include "platform/http/trust_store.h"

namespace pennalo::http {

class Sessions {
 public:
  struct Settings {
    // Any address on the Pennalo server: its host and port are pinned.
    std::string serverUrl;
    std::vector<std::uint8_t> pinnedCertificate;   // PEM
    std::vector<std::uint8_t> extraCaCertificate;  // PEM; empty: system roots only
    // Socket I/O time-out of the pinned session (connecting included).
    std::chrono::milliseconds timeout{10000};
    // The longest one request of the pinned session may take; zero: none.
    std::chrono::milliseconds deadline{30000};
    // Socket I/O time-out of the ordinary session: how long a download
    // elsewhere may go without a byte before it fails; zero: none.
    std::chrono::milliseconds ordinaryTimeout{30000};
  };

  // The build settings (the Pennalo server, its certificate, the extra CA).
  static Settings buildSettings();

  // Throws std::invalid_argument when the server address has no host or the
  // pinned PEM holds no certificate.
  explicit Sessions(Settings settings);
  Sessions(const Sessions&) = delete;
  Sessions& operator=(const Sessions&) = delete;

  // Whether `url` is on the Pennalo server: the same host (case-insensitive)
  // and port (the scheme's default when absent), whatever the scheme.
  bool isPinned(const std::string& url) const;

  // The trust for `url`. Only for components that must open their own
  // connections (the media framework); everything else sends through
  // sessionFor().
  TrustStore trustFor(const std::string& url);

  // The session for `url`: the pinned one on the Pennalo server, the
  // ordinary one (created on first use) anywhere else.
  Session& sessionFor(const std::string& url);
  Session& pinned() { return pinned_; }

  const Settings& settings() const { return settings_; }

  // Makes the pinned trust the TLS backend's default. glib-networking reads
  // the default while it sets a connection up, before the session hands over
  // its own trust, and would otherwise load every root of the system for
  // nothing (megabytes of parsed certificates). Every session of ours sets
  // its own trust, and the ordinary trust is built from the system's bundle,
  // so other hosts are still checked against the system's roots.
  void makePinnedTrustTheDefault();

 private:
  TrustStore ordinaryTrust();

  Settings settings_;
  Origin server_;
  TrustStore pinnedTrust_;
  Session pinned_;
  std::optional<TrustStore> ordinaryTrust_;
  std::unique_ptr<Session> ordinary_;
};

}  // namespace pennalo::http
