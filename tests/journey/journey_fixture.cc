/*
 * Gives the journey tests a shared bed and renders every error and holder state as a short text,
 * so a recorded sequence compares as a plain list of strings. The fixture constructor opens the
 * box store in a fresh directory, builds Storage on it, and registers handlers on a loopback HTTPS
 * test server. Those handlers read their answers from fixture members at request time, so a test
 * may change tokens_, registerReply_, untisReply_ or migrateReplies_ between calls. Errors that
 * reach the unhandled-error handler land in reported_, and the destructor undoes the setup in
 * reverse order.
 */
#include "journey_fixture.h"

#include <sstream>

#include "async/loop.h"
#include "constants/build_config.h"
#include "data/errors/certificate_connection_error.h"
#include "data/errors/missing_moodle_credentials_error.h"
#include "data/errors/network_connection_error.h"
#include "data/errors/server_unreachable_error.h"
#include "data/errors/storage_error.h"
#include "data/errors/unauthenticated_error.h"
#include "data/errors/unknown_credentials_error.h"
#include "data/errors/unknown_error.h"
#include "data/errors/unknown_server_response_error.h"
#include "data/errors/untis_has_problems_error.h"

namespace pennalo::journey {

namespace {

// Every endpoint is registered under this path, and clientSettings appends the same path to
// baseUrl; if the two differed, the client's requests would reach no handler.
constexpr const char* kApiPath = "/api/pennalo/v3/index.php";

// Joins items with commas and no trailing separator: {"anna","ben"} gives "anna,ben", and an empty
// list gives "".
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  // The comma depends on out being non-empty, so an empty first item adds nothing: {"", "b"} gives
  // "b".
  for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

// Yields the bearer token of a request, or "" when the header is missing or uses another scheme;
// stored tokens are "tok-" plus a name, so "" matches no entry and the login handler answers 401.
std::string tokenOf(const testing::RecordedRequest& request) {
  auto header = request.header("authorization");
  const std::string prefix = "Bearer ";
  // rfind with position 0 only checks whether the header starts with the prefix; the comparison is
  // case-sensitive.
  if (!header || header->rfind(prefix, 0) != 0) return "";
  return header->substr(prefix.size());
}

}  // namespace

// A null error gives "none". UnknownError also carries its client message, so two unknown causes
// stay apart. StorageError is matched with dynamic_cast because its kind is part of the text, e.g.
// "StorageError:noSpace". Any other type gives "?".
std::string errorKind(const PennaloErrorPtr& error) {
  if (!error) return "none";
  if (error->is<CertificateConnectionError>()) return "CertificateConnectionError";
  if (error->is<NetworkConnectionError>()) return "NetworkConnectionError";
  if (error->is<ServerUnreachableError>()) return "ServerUnreachableError";
  if (error->is<UnauthenticatedError>()) return "UnauthenticatedError";
  if (error->is<UnknownCredentialsError>()) return "UnknownCredentialsError";
  if (error->is<UnknownServerResponseError>()) return "UnknownServerResponseError";
  if (error->is<UntisHasProblemsError>()) return "UntisHasProblemsError";
  if (error->is<MissingMoodleCredentiasError>()) return "MissingMoodleCredentiasError";
  if (error->is<UnknownError>()) return "UnknownError:" + error->toClientMessage();
  if (auto* storage = dynamic_cast<const StorageError*>(error.get())) {
    switch (storage->kind()) {
      case StorageError::Kind::noSpace:
        return "StorageError:noSpace";
      case StorageError::Kind::readOnly:
        return "StorageError:readOnly";
      case StorageError::Kind::noPermission:
        return "StorageError:noPermission";
      case StorageError::Kind::notAFile:
        return "StorageError:notAFile";
      case StorageError::Kind::damaged:
        return "StorageError:damaged";
      case StorageError::Kind::inUse:
        return "StorageError:inUse";
      case StorageError::Kind::other:
        return "StorageError:other";
    }
  }
  // Also reached by a StorageError whose kind is not one of the cases listed above.
  return "?";
}

// Lists and errors are embedded in the text, e.g. "StartUsersFound[anna,ben]" or
// "StartLoginFailed(NetworkConnectionError)", matching the strings in the StartCase tables.
std::string describeStart(const StartState& s) {
  if (s.is<StartInitial>()) return "StartInitial";
  if (s.is<StartLoading>()) return "StartLoading";
  if (s.is<StartNoUsersFound>()) return "StartNoUsersFound";
  if (s.is<StartUsersFound>())
    return "StartUsersFound[" + joined(s.as<StartUsersFound>().usernames) + "]";
  if (s.is<StartLegacyUsersFound>())
    return "StartLegacyUsersFound[" + joined(s.as<StartLegacyUsersFound>().tokens) + "]";
  if (s.is<StartLoginFailed>())
    return "StartLoginFailed(" + errorKind(s.as<StartLoginFailed>().error) + ")";
  if (s.is<StartLoadFailed>())
    return "StartLoadFailed(" + errorKind(s.as<StartLoadFailed>().error) + ")";
  if (s.is<StartLoginSuccess>()) return "StartLoginSuccess";
  if (s.is<StartLogin>()) return "StartLogin";
  return "?";
}

// Uses a stream with boolalpha so that flags print as true/false, e.g.
// "LoginFocusChanged(true,false,1,0)"; the password is printed as typed because the tests compare
// it.
std::string describeLogin(const LoginState& s) {
  std::ostringstream o;
  o << std::boolalpha;
  if (s.is<LoginInitial>()) {
    o << "LoginInitial";
  } else if (s.is<LoginCredentialsChanged>()) {
    const auto& c = s.as<LoginCredentialsChanged>();
    o << "LoginCredentialsChanged(" << c.username << "," << c.password << ")";
  } else if (s.is<LoginFocusChanged>()) {
    const auto& f = s.as<LoginFocusChanged>();
    o << "LoginFocusChanged(" << f.usernameFocused << "," << f.passwordFocused << ","
      << f.usernameLength << "," << f.passwordLength << ")";
  } else if (s.is<LoginAcceptStatusChanged>()) {
    const auto& a = s.as<LoginAcceptStatusChanged>();
    o << "LoginAcceptStatusChanged(" << a.privacyAccepted << "," << a.termsAccepted << ")";
  } else if (s.is<LoginSubmittableChanged>()) {
    o << "LoginSubmittableChanged(" << s.as<LoginSubmittableChanged>().submittable << ")";
  } else if (s.is<LoginSubmitting>()) {
    o << "LoginSubmitting";
  } else if (s.is<LoginSuccess>()) {
    const auto& l = s.as<LoginSuccess>();
    o << "LoginSuccess(" << l.username << "," << l.untisRequired << ")";
  } else if (s.is<LoginFailed>()) {
    o << "LoginFailed(" << errorKind(s.as<LoginFailed>().error) << ")";
  } else {
    o << "?";
  }
  return o.str();
}

std::string describeUntis(const UntisState& s) {
  if (s.is<UntisInitial>()) return "UntisInitial";
  if (s.is<UntisSetUsername>())
    return "UntisSetUsername(" + s.as<UntisSetUsername>().username + ")";
  // The first operand is wrapped in std::string because a string literal plus the const char* from
  // the ternary would be pointer arithmetic, not concatenation.
  if (s.is<UntisSubmittableChanged>())
    return std::string("UntisSubmittableChanged(") +
           (s.as<UntisSubmittableChanged>().submittable ? "true" : "false") + ")";
  if (s.is<UntisSubmitting>()) return "UntisSubmitting";
  if (s.is<UntisSubmitSuccess>()) return "UntisSubmitSuccess";
  if (s.is<UntisSubmitFailed>())
    return "UntisSubmitFailed(" + errorKind(s.as<UntisSubmitFailed>().error) + ")";
  return "?";
}

std::string describeMigrator(const LegacyMigratorState& s) {
  if (s.is<LegacyMigratorInitial>()) return "LegacyMigratorInitial";
  // Progress prints as a plain integer, e.g. "LegacyMigrating(33)".
  if (s.is<LegacyMigrating>())
    return "LegacyMigrating(" + std::to_string(s.as<LegacyMigrating>().progress) + ")";
  if (s.is<LegacyMigrationError>())
    return "LegacyMigrationError(" + errorKind(s.as<LegacyMigrationError>().error) + ")";
  if (s.is<LegacyMigrationFinished>()) return "LegacyMigrationFinished";
  return "?";
}

std::string describeUser(const UserState& s) {
  if (s.is<UserInitial>()) return "UserInitial";
  if (s.is<UserLogInRequested>())
    return "UserLogInRequested(" + s.as<UserLogInRequested>().user.username + ")";
  if (s.is<UserLoggedIn>()) {
    const auto& l = s.as<UserLoggedIn>();
    // Both flags are rendered as words, e.g. "UserLoggedIn(anna,offline,asked)", so the tests can
    // tell a first sign-in from a later one.
    return "UserLoggedIn(" + l.user.username + (l.offline ? ",offline" : ",online") +
           (l.askForNotificationPermission ? ",ask" : ",asked") + ")";
  }
  return "?";
}

// The login handler returns this for a valid token. The name "Name von <username>" lets a test
// check that the stored account was replaced by the server's copy.
Json serverUser(const std::string& username) {
  return Json{{"name", "Name von " + username},
              {"username", username},
              {"klasse", {{"id", 12}, {"name", "9c"}, {"expiration", "2030-07-31 00:00:00.000"}}},
              {"untisRequired", false},
              {"message", nullptr}};
}

// Members are built in declaration order: dir_, then io_ and store_, then the server with the
// development certificate and key.
JourneyFixture::JourneyFixture()
    : dir_(pennalo::testing::freshDirectory("journey")),
      server_(testing::devCertDir() / "server.pem", testing::devCertDir() / "server.key") {
  // Keeps the what() text of each std::exception and "?" for anything else; tests assert an exact
  // count of these or that none arrived.
  async::setUnhandledErrorHandler([this](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      reported_.push_back(ex.what());
    } catch (...) {
      reported_.push_back("?");
    }
  });
  // The store must be initialised on dir_ before Storage is built on it.
  await(store_.init(dir_));
  storage_ = std::make_unique<Storage>(store_);

  // Looks up the token when the request arrives. An unknown token and a rejected one get the same
  // 401 body. unknownCredentials answers 500 with an error text, and malformed answers 200 without
  // the account's other keys.
  server_.on(std::string(kApiPath) + "/user/login", [this](const testing::RecordedRequest& r) {
    auto token = tokenOf(r);
    auto it = tokens_.find(token);
    if (it == tokens_.end()) return testing::jsonReply(401, R"({"message":"Unauthenticated."})");
    const std::string& username = it->second.username;
    switch (it->second.reply) {
      case TokenReply::valid:
        return testing::jsonReply(200, serverUser(username).dump());
      case TokenReply::rejected:
        return testing::jsonReply(401, R"({"message":"Unauthenticated."})");
      case TokenReply::unknownCredentials:
        return testing::jsonReply(500, R"({"error":"Unbekannte Anmeldedaten."})");
      case TokenReply::malformed:
        return testing::jsonReply(200, R"({"username":"x"})");
    }
    // Reached only for a TokenReply value outside the four listed cases.
    return testing::jsonReply(500, "{}");
  });
  // Default answers for registration and Untis sign-in. The lambdas return the member as it is
  // when the request arrives, so a test can reassign it before each submit.
  registerReply_ = testing::jsonReply(
      200, R"({"token":"tok-neu","moodleRequired":false,"untisRequired":false})");
  server_.on(std::string(kApiPath) + "/user/register",
             [this](const testing::RecordedRequest&) { return registerReply_; });
  untisReply_ = testing::jsonReply(200, R"({"success":true})");
  server_.on(std::string(kApiPath) + "/user/untis/login",
             [this](const testing::RecordedRequest&) { return untisReply_; });
  // Replies are chosen by the "token" field of the request body. A token with no entry gets 200
  // with the "Unauthenticated." message, which the migration test treats as an account unknown to
  // the server.
  server_.on(std::string(kApiPath) + "/user/migrate", [this](const testing::RecordedRequest& r) {
    auto token = Json::parse(r.body).at("token").get<std::string>();
    auto it = migrateReplies_.find(token);
    if (it == migrateReplies_.end())
      return testing::jsonReply(200, R"({"message":"Unauthenticated."})");
    return it->second;
  });
}

JourneyFixture::~JourneyFixture() {
  // Writes still under way reach the store (which finishes them when it
  // closes) before it goes.
  pennalo::testing::runLoopUntil([&] { return storage_->lifetime().running() == 0; });
  await(store_.closeAll());
  // Clearing the handler is needed because its lambda captures this; left in place, a later error
  // would write into a destroyed reported_.
  async::setUnhandledErrorHandler({});
}

std::unique_ptr<PennaloApiV3> JourneyFixture::makeClient(Peer peer) {
  return std::make_unique<PennaloApiV3>(clientSettings(peer));
}

// Peer::down points at a closed loopback port, so connecting fails; Peer::silent points at
// silent_'s port. Both pinned and extra CA certificates are the development ca.pem. Each call gets
// a fresh download directory, and the timeout is 3 s.
PennaloApiV3::Settings JourneyFixture::clientSettings(Peer peer) {
  PennaloApiV3::Settings s;
  std::string origin = server_.origin();
  if (peer == Peer::down) origin = "https://127.0.0.1:" + std::to_string(testing::closedPort());
  if (peer == Peer::silent) origin = "https://127.0.0.1:" + std::to_string(silent_.port());
  s.baseUrl = origin + kApiPath;
  s.clientKey = "journey-test-key";
  s.pinnedCertificate = testing::readFileBytes(testing::devCertDir() / "ca.pem");
  s.extraCaCertificate = s.pinnedCertificate;
  s.moodleUrl = origin;
  s.downloadDirectory = pennalo::testing::freshDirectory("downloads");
  s.timeout = std::chrono::milliseconds(3000);
  return s;
}

// Saves the account through Storage first, then records how the server answers "tok-<username>";
// calling again with the same name replaces that answer.
void JourneyFixture::storeAccount(const std::string& username, TokenReply reply) {
  PennaloUser user;
  user.username = username;
  user.token = "tok-" + username;
  await(storage_->saveAccount(user));
  tokens_[user.token] = {username, reply};
}

// Each token becomes a JSON text with usernames "alt1", "alt2", … in order. The list is written
// under "tokens" in the "appSettings" box, opened with the cipher the build configuration
// supplies.
void JourneyFixture::storeLegacyTokens(const std::vector<std::string>& tokens) {
  std::vector<std::string> texts;
  int n = 0;
  for (const auto& token : tokens) {
    texts.push_back(Json{
        {"token", token},
        {"username", "alt" + std::to_string(++n)},
        {"name", "Alter Account"},
        {"type", "students"},
        {"klasse", nullptr},
        {"permission",
         "student"}}.dump());
  }
  auto box = await(store_.openBox<box::BoxValue>(
      "appSettings", box::BoxCipher::fromText(build_config::kLegacyBoxKey)));
  await(box.put("tokens", box::BoxValue(std::move(texts))));
}

// Blocks on the loop until Storage returns the saved names.
std::vector<std::string> JourneyFixture::storedUsernames() {
  return await(storage_->getSavedUsernames());
}

std::vector<PennaloUser> JourneyFixture::storedUsers() { return await(storage_->getUsers()); }

}  // namespace pennalo::journey
