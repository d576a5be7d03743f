/*
 * Builds the pinned and ordinary HTTP sessions and sends each address to one of them by comparing
 * its host and port with the server's. The pinned trust and session are made in the constructor;
 * the ordinary trust and session are made on first need and then reused. trustFor and sessionFor
 * share the isPinned test, so they agree on which trust applies.
 */
#include "platform/http/sessions.h"

#include <gio/gio.h>

#include <stdexcept>

#include "constants/build_config.h"
#include "constants/quendrel_certificate.h"

namespace pennalo::http {
namespace {

Origin serverOrigin(const std::string& url) {
  auto origin = originOf(url);
  if (!origin) throw std::invalid_argument("HTTP: the server address has no host");
  return *origin;
}

}  // namespace

Sessions::Settings Sessions::buildSettings() {
  Settings settings;
  settings.serverUrl = build_config::kServerBaseUrl;
  auto pinned = quendrelCertificate();
  settings.pinnedCertificate.assign(pinned.begin(), pinned.end());
  auto extra = extraCaCertificate();
  settings.extraCaCertificate.assign(extra.begin(), extra.end());
  return settings;
}

// The initialisers read settings_ after the move only because it is declared before server_,
// pinnedTrust_ and pinned_.
Sessions::Sessions(Settings settings)
    : settings_(std::move(settings)),
      server_(serverOrigin(settings_.serverUrl)),
      pinnedTrust_(TrustStore::pinned(settings_.pinnedCertificate)),
      pinned_(Session::Options{pinnedTrust_, settings_.timeout, settings_.deadline}) {}

void Sessions::makePinnedTrustTheDefault() {
  g_tls_backend_set_default_database(g_tls_backend_get_default(), pinnedTrust_.database());
}

bool Sessions::isPinned(const std::string& url) const {
  auto origin = originOf(url);
  return origin && origin->host == server_.host && origin->port == server_.port;
}

TrustStore Sessions::ordinaryTrust() {
  if (!ordinaryTrust_) ordinaryTrust_ = TrustStore::systemWith(settings_.extraCaCertificate);
  return *ordinaryTrust_;
}

TrustStore Sessions::trustFor(const std::string& url) {
  return isPinned(url) ? pinnedTrust_ : ordinaryTrust();
}

Session& Sessions::sessionFor(const std::string& url) {
  if (isPinned(url)) return pinned_;
  // An empty deadline means ordinary requests have no overall limit.
  if (!ordinary_)
    ordinary_ =
        std::make_unique<Session>(Session::Options{ordinaryTrust(), settings_.ordinaryTimeout, {}});
  return *ordinary_;
}

}  // namespace pennalo::http
