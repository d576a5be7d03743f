// TLS resumption never carries a request past the pin. glib-networking
// resumes TLS sessions across libsoup sessions by address and port, and a
// resumed handshake does not check the certificate again. A fake server at
// the Pennalo server's address, whose certificate another session in the
// process trusts (the system roots would, for a fake with a public CA), must
// therefore not receive the pinned session's request after that session made
// a handshake with it. The binary runs twice: with TLS 1.3 and, with
// G_TLS_GNUTLS_PRIORITY limiting both ends, with TLS 1.2 (PENNALO_TLS_VERSION
// says which one the run expects).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "await_task.h"
#include "isolated_environment.h"
#include "platform/http/http_errors.h"
#include "platform/http/sessions.h"
#include "test_servers.h"

namespace pennalo::http {
namespace {

using pennalo::testing::await;
using pennalo::testing::readFileBytes;

// The protocol version a handshake with the server at `port` agrees on.
GTlsProtocolVersion negotiatedVersion(int port) {
  struct Probe {
    GTlsProtocolVersion version = G_TLS_PROTOCOL_VERSION_UNKNOWN;
    bool done = false;
  } probe;
  GError* error = nullptr;
  GSocketClient* client = g_socket_client_new();
  GSocketConnection* tcp = g_socket_client_connect_to_host(
      client, "127.0.0.1", static_cast<guint16>(port), nullptr, &error);
  g_object_unref(client);
  if (tcp == nullptr) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return probe.version;
  }
  GSocketConnectable* identity = g_network_address_new("127.0.0.1", static_cast<guint16>(port));
  GIOStream* tls = g_tls_client_connection_new(G_IO_STREAM(tcp), identity, &error);
  g_object_unref(identity);
  // Only the version is looked at here: any certificate will do.
  g_signal_connect(tls, "accept-certificate",
                   G_CALLBACK(+[](GTlsConnection*, GTlsCertificate*, GTlsCertificateFlags,
                                  gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  g_tls_connection_handshake_async(
      G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* probe = static_cast<Probe*>(data);
        if (g_tls_connection_handshake_finish(G_TLS_CONNECTION(source), result, nullptr))
          probe->version = g_tls_connection_get_protocol_version(G_TLS_CONNECTION(source));
        probe->done = true;
      },
      &probe);
  pennalo::testing::runLoopUntil([&] { return probe.done; });
  g_io_stream_close(tls, nullptr, nullptr);
  g_object_unref(tls);
  g_object_unref(tcp);
  return probe.version;
}

GTlsProtocolVersion expectedVersion() {
  const char* wanted = std::getenv("PENNALO_TLS_VERSION");
  return wanted != nullptr && std::string(wanted) == "1.2" ? G_TLS_PROTOCOL_VERSION_TLS_1_2
                                                           : G_TLS_PROTOCOL_VERSION_TLS_1_3;
}

class TlsResumptionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    otherCa_ = pennalo::testing::freshDirectory("other-ca");
    pennalo::testing::makeOtherCa(otherCa_);
  }

  // The app's sessions, pinning the demo CA for `serverUrl`.
  static Sessions::Settings pinnedTo(const std::string& serverUrl) {
    Sessions::Settings settings;
    settings.serverUrl = serverUrl;
    settings.pinnedCertificate = readFileBytes(pennalo::testing::devCertDir() / "ca.pem");
    settings.timeout = std::chrono::seconds(5);
    settings.deadline = std::chrono::seconds(10);
    return settings;
  }

  static inline std::filesystem::path otherCa_;
};

TEST_F(TlsResumptionTest, APinnedRequestNeverResumesAnotherSessionsHandshake) {
  // The fake server: a certificate of another CA at the server's address.
  pennalo::testing::TestServer fake(otherCa_ / "server.pem", otherCa_ / "server.key");
  fake.on("/user/login", pennalo::testing::jsonReply(200, R"({"username":"max"})"));
  ASSERT_EQ(negotiatedVersion(fake.port()), expectedVersion());
  fake.clearRequests();

  // Another session of the process, whose trust takes the fake's CA,
  // makes a full handshake and leaves its TLS session behind.
  Session unpinned(Session::Options{TrustStore::systemWith(readFileBytes(otherCa_ / "ca.pem")),
                                    std::chrono::seconds(5), std::chrono::seconds(10)});
  Request probe;
  probe.url = fake.origin() + "/probe";
  EXPECT_EQ(await(unpinned.send(probe)).status, 404);
  ASSERT_EQ(fake.requests().size(), 1u);

  // The app's pinned session at the same address: refused before a byte of
  // the request is written, however often it tries.
  Sessions sessions(pinnedTo(fake.origin() + "/api"));
  Request login;
  login.url = fake.origin() + "/user/login";
  login.headers = {{"Authorization", "Bearer geheimes-token"}};
  ASSERT_EQ(&sessions.sessionFor(login.url), &sessions.pinned());
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    try {
      await(sessions.pinned().send(login));
      ADD_FAILURE() << "the pinned request went through";
    } catch (const TransportError& e) {
      EXPECT_TRUE(e.is(G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE)) << e.what();
    }
  }
  EXPECT_EQ(fake.requests().size(), 1u) << "only the unpinned probe reached the fake server";
}

TEST_F(TlsResumptionTest, ThePinnedSessionKeepsWorkingOverNewAndResumedConnections) {
  // Every reply closes its connection, so each request makes a new one (a
  // resumed TLS session after the first); each is checked and accepted.
  pennalo::testing::TestServer server(pennalo::testing::devCertDir() / "server.pem",
                                      pennalo::testing::devCertDir() / "server.key");
  auto reply = pennalo::testing::jsonReply(200, "{}");
  reply.headers = {{"Connection", "close"}};
  server.on("/user/login", reply);
  ASSERT_EQ(negotiatedVersion(server.port()), expectedVersion());
  Sessions sessions(pinnedTo(server.origin() + "/api"));
  Request login;
  login.url = server.origin() + "/user/login";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(await(sessions.pinned().send(login)).status, 200) << i;
}

// The app makes its pinned trust the TLS backend's default before its first
// connection (glib-networking would otherwise parse every system root for
// it). Hosts other than the server keep the system's roots: a server whose
// certificate only the pinned CA vouches for, at another address, is refused
// there, while the pinned address goes on working. Last in this file: the
// default stays changed for the rest of the process.
TEST_F(TlsResumptionTest, ThePinnedTrustAsTheDefaultLeavesOtherHostsTheSystemRoots) {
  pennalo::testing::TestServer pinnedServer(pennalo::testing::devCertDir() / "server.pem",
                                            pennalo::testing::devCertDir() / "server.key");
  pennalo::testing::TestServer otherHost(pennalo::testing::devCertDir() / "server.pem",
                                         pennalo::testing::devCertDir() / "server.key");
  pinnedServer.on("/user/login", pennalo::testing::jsonReply(200, "{}"));
  otherHost.on("/picture", pennalo::testing::jsonReply(200, "{}"));
  Sessions sessions(pinnedTo(pinnedServer.origin() + "/api"));
  sessions.makePinnedTrustTheDefault();

  Request picture;
  picture.url = otherHost.origin() + "/picture";
  ASSERT_NE(&sessions.sessionFor(picture.url), &sessions.pinned());
  try {
    await(sessions.sessionFor(picture.url).send(picture));
    ADD_FAILURE() << "the other host was trusted through the pinned CA";
  } catch (const TransportError& e) {
    EXPECT_TRUE(e.is(G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE)) << e.what();
  }
  EXPECT_TRUE(otherHost.requests().empty());

  Request login;
  login.url = pinnedServer.origin() + "/user/login";
  EXPECT_EQ(await(sessions.pinned().send(login)).status, 200);
}

}  // namespace
}  // namespace pennalo::http
