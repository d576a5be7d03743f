// The mapping of failures and error replies to the nine error kinds, and the
// result type itself.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/api/pennalo_result.h"
#include "data/errors/certificate_connection_error.h"
#include "data/errors/missing_moodle_credentials_error.h"
#include "data/errors/network_connection_error.h"
#include "data/errors/server_unreachable_error.h"
#include "data/errors/unauthenticated_error.h"
#include "data/errors/unknown_credentials_error.h"
#include "data/errors/unknown_error.h"
#include "data/errors/unknown_server_response_error.h"
#include "data/errors/untis_has_problems_error.h"
#include "error_kind.h"
#include "platform/http/http_errors.h"

namespace pennalo {
namespace {

using testing::errorKind;

// One row of the JSON table: the reply body, the kind name errorKind must report, and whether
// anything at all must be printed to stdout.
struct JsonCase {
  const char* body;
  const char* kind;
  const char* clientMessage;  // nullptr: the kind's fixed text
  bool debugLine;
};

// The rows fix the order of the keys. When "missing_moodle_credentials" is present it decides,
// even as false or null and next to "message" and "error". Otherwise "message" is read before
// "error". Only exact texts map to a specific kind, so "Unauthenticated" without its full stop and
// a lower-case "unbekannte anmeldedaten." become UnknownError. Two different server names both
// give ServerUnreachableError. An object with none of the three keys, or a JSON array, gives
// UnknownServerResponseError.
TEST(HandleJsonTest, FirstPresentKeyDecides) {
  const std::vector<JsonCase> cases = {
      {R"({"message":"Unauthenticated."})", "UnauthenticatedError", nullptr, false},
      {R"({"message":"Unauthenticated"})", "UnknownError", "Unauthenticated", true},
      {R"({"missing_moodle_credentials":false})", "MissingMoodleCredentiasError", nullptr, false},
      {R"({"message":"x","error":"y","missing_moodle_credentials":null})",
       "MissingMoodleCredentiasError", nullptr, false},
      {R"({"message":"Etwas anderes","error":"Unbekannte Anmeldedaten."})", "UnknownError",
       "Etwas anderes", true},
      {R"({"error":"Unbekannte Anmeldedaten."})", "UnknownCredentialsError", nullptr, false},
      {R"({"error":"unbekannte anmeldedaten."})", "UnknownError", "unbekannte anmeldedaten.", true},
      {R"({"error":"Unreachable"})", "UnknownError", "Unreachable", false},
      {R"({"error":"Der Moodle-Server ist derzeit nicht erreichbar."})", "ServerUnreachableError",
       nullptr, false},
      {R"({"error":"Der Korvin-Server ist derzeit nicht erreichbar."})", "ServerUnreachableError",
       nullptr, false},
      {R"({"error":"Untis funktioniert gerade nicht korrekt."})", "UntisHasProblemsError", nullptr,
       false},
      {R"({"error":"Server kaputt"})", "UnknownError", "Server kaputt", true},
      {R"({})", "UnknownServerResponseError", nullptr, false},
      {R"({"errors":["x"],"status":500})", "UnknownServerResponseError", nullptr, false},
      // Not strings where the server always sends strings: a strange answer.
      {R"({"message":null})", "UnknownServerResponseError", nullptr, true},
      {R"({"error":{"code":5}})", "UnknownServerResponseError", nullptr, true},
      {R"(["not an object"])", "UnknownServerResponseError", nullptr, false},
  };
  // The body is the trace label, so a failing row names itself. Stdout is captured around each
  // single call so that each row's debug line is judged on its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ::testing::internal::CaptureStdout();
    // The value type is int only because every row must fail; the body is parsed before handleJson
    // sees it.
    auto result = PennaloResult<int>::handleJson(Json::parse(c.body));
    std::string out = ::testing::internal::GetCapturedStdout();
    // ASSERT leaves the whole test on the first unexpected success, because a success has a null
    // error() and the lines below would dereference it.
    ASSERT_FALSE(result.success());
    EXPECT_EQ(errorKind(result.error()), c.kind);
    if (c.clientMessage != nullptr) {
      EXPECT_EQ(result.error()->toClientMessage(), c.clientMessage);
    }
    // Only the presence of output is compared here; the captured text follows the assertion so
    // that a mismatch shows what was printed.
    EXPECT_EQ(!out.empty(), c.debugLine) << out;
    // For an UnknownError with a debug line, the line is "Unbekannter Fehler: " plus the server's
    // text and a newline. Every such row therefore needs a non-null clientMessage, or building the
    // expected string from nullptr is undefined.
    if (c.debugLine && std::string(c.kind) == "UnknownError") {
      EXPECT_EQ(out, "Unbekannter Fehler: " + std::string(c.clientMessage) + "\n");
    }
  }
}

// handleException classifies by GLib domain and code. A bad TLS certificate gives
// CertificateConnectionError. Refused, closed, unreachable, name lookup, time-out, partial input
// and a truncated body give NetworkConnectionError. An oversized body gives
// UnknownServerResponseError. Everything else gives UnknownError: the other TLS codes,
// cancellation, HTTP status errors, JSON parse errors and a thrown int.
TEST(HandleExceptionTest, ClassifiesTransportFailures) {
  struct Case {
    const char* what;
    std::exception_ptr exception;
    const char* kind;
  };
  // All rows share the message text "failure", so only the domain and the code can steer the
  // result.
  auto transport = [](GQuark domain, int code) {
    return std::make_exception_ptr(http::TransportError(domain, code, "failure"));
  };
  const std::vector<Case> cases = {
      {"bad certificate", transport(G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE),
       "CertificateConnectionError"},
      {"other TLS failure", transport(G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE), "UnknownError"},
      {"not TLS", transport(G_TLS_ERROR, G_TLS_ERROR_NOT_TLS), "UnknownError"},
      {"refused", transport(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED), "NetworkConnectionError"},
      {"reset", transport(G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED), "NetworkConnectionError"},
      {"host unreachable", transport(G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE),
       "NetworkConnectionError"},
      {"network unreachable", transport(G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE),
       "NetworkConnectionError"},
      {"name lookup", transport(G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND),
       "NetworkConnectionError"},
      {"time-out", transport(G_IO_ERROR, G_IO_ERROR_TIMED_OUT), "NetworkConnectionError"},
      {"cancelled", transport(G_IO_ERROR, G_IO_ERROR_CANCELLED), "UnknownError"},
      {"status", std::make_exception_ptr(http::StatusError(404, "HTTP status 404")),
       "UnknownError"},
      // A connection closed in the middle of a reply is a network failure.
      {"truncated", std::make_exception_ptr(http::TruncatedBodyError("short")),
       "NetworkConnectionError"},
      {"closed mid-reply", transport(G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT),
       "NetworkConnectionError"},
      {"reply too large", std::make_exception_ptr(http::BodyTooLargeError("big")),
       "UnknownServerResponseError"},
      {"parse", std::make_exception_ptr(JsonParseError("stand", "missing")), "UnknownError"},
      {"not an exception class", std::make_exception_ptr(42), "UnknownError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::testing::internal::CaptureStdout();
    // The exception_ptr is passed on unchanged, so the thrown 42 arrives with no std::exception
    // base to catch.
    auto result = PennaloResult<int>::handleException(c.exception);
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(result.success());
    EXPECT_EQ(errorKind(result.error()), c.kind);
    // Unlike the JSON path, an UnknownError from an exception always shows the fixed text and
    // never the exception's message, and it prints a debug line. Classified kinds print nothing.
    if (std::string(c.kind) == "UnknownError") {
      EXPECT_EQ(result.error()->toClientMessage(),
                "Unbekannter Fehler. Bitte versuche es später erneut.");
      EXPECT_FALSE(out.empty()) << "a debug line for unclassified failures";
    } else {
      EXPECT_TRUE(out.empty());
    }
  }
}

// A request the app cancelled itself (its sessions went at shutdown) ends
// silently: no debug line, unlike a cancellation from elsewhere (above).
TEST(HandleExceptionTest, ACancellationOfTheAppsOwnEndsSilently) {
  ::testing::internal::CaptureStdout();
  // CancelledError is a separate type from a TransportError with G_IO_ERROR_CANCELLED. That one
  // prints a debug line, this one does not, yet both end as UnknownError.
  auto result =
      PennaloResult<int>::handleException(std::make_exception_ptr(http::CancelledError()));
  // The capture is read before any ASSERT, so an early exit cannot leave stdout still captured.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ASSERT_FALSE(result.success());
  EXPECT_EQ(errorKind(result.error()), "UnknownError");
}

// A success holds a value and a null error, and NoResult{} counts as a success too. On a failure,
// result() throws logic_error. failure(nullptr) also throws, so a failure always carries an error.
TEST(PennaloResultTest, SuccessAndFailure) {
  // An empty string still counts as a success: success() does not depend on the value's content.
  PennaloResult<std::string> empty{std::string()};
  EXPECT_TRUE(empty.success());
  EXPECT_EQ(empty.error(), nullptr);
  EXPECT_EQ(empty.result(), "");
  auto failed = PennaloResult<std::string>::failure(std::make_shared<UnauthenticatedError>());
  EXPECT_FALSE(failed.success());
  EXPECT_THROW(failed.result(), std::logic_error);
  EXPECT_THROW(PennaloResult<int>::failure(nullptr), std::logic_error);
  EXPECT_TRUE(PennaloResult<NoResult>(NoResult{}).success());
}

// Each kind has a fixed user text, except UnknownError, which returns the text it was built with.
// equals compares the kind and, for UnknownError, that text. is<T> tests the dynamic kind through
// the shared pointer.
TEST(PennaloErrorTest, TextsForTheUser) {
  struct Case {
    PennaloErrorPtr error;
    const char* text;
  };
  for (const auto& c : std::vector<Case>{
           {std::make_shared<CertificateConnectionError>(),
            "Die Sicherheit der Verbindung kann nicht garantiert werden. Bitte versuche es später "
            "erneut."},
           {std::make_shared<NetworkConnectionError>(),
            "Der Pennalo Server ist nicht erreichbar. Stelle sicher dass deine "
            "Internetverbindung funkioniert."},
           {std::make_shared<ServerUnreachableError>(),
            "Der Schulserver ist derzeit leider nicht erreichbar. Bitte versuche es später "
            "erneut."},
           {std::make_shared<UnauthenticatedError>(),
            "Du bist nicht authentifiziert. Du musst dich neu anmelden."},
           {std::make_shared<UnknownCredentialsError>(), "Unbekannte Anmeldedaten."},
           {std::make_shared<UnknownServerResponseError>(),
            "Der Server hat eine merkwürdige Antwort zurückgesendet. Versuche es bitte später "
            "erneut."},
           {std::make_shared<UntisHasProblemsError>(),
            "Es gibt gerade Schwierigkeiten mit Untis. Bitte versuche es später erneut."},
           {std::make_shared<MissingMoodleCredentiasError>(),
            "Es werden deine Moodle-Anmeldedaten benötigt."},
           {std::make_shared<UnknownError>("Unreachable"), "Unreachable"}}) {
    EXPECT_EQ(c.error->toClientMessage(), c.text);
  }
  EXPECT_TRUE(UnknownError("a").equals(UnknownError("a")));
  EXPECT_FALSE(UnknownError("a").equals(UnknownError("b")));
  EXPECT_TRUE(UnauthenticatedError().equals(UnauthenticatedError()));
  EXPECT_FALSE(UnauthenticatedError().equals(NetworkConnectionError()));
  PennaloErrorPtr e = std::make_shared<NetworkConnectionError>();
  EXPECT_TRUE(e->is<NetworkConnectionError>());
  EXPECT_FALSE(e->is<UnknownError>());
}

}  // namespace
}  // namespace pennalo
