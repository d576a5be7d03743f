// The first journey's test bed: a real box store in a fresh directory with
// the app's Storage on it, a real HTTPS server on loopback (the build's demo
// certificate) that plays the Pennalo server's account endpoints, and the
// client pinned to it. The server's answers are set per account token and
// per endpoint, so one test can have a valid account next to a rejected one.
//
// The store runs on FaultBoxIo, so a test can fill the disk or make the data
// folder read-only.
//
// States are recorded as short texts ("StartLoginFailed(NetworkConnectionError)")
// so sequences compare as tables. Errors that reach the unhandled-error
// handler are collected in `reported`.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <vector>

#include "async/cubit.h"
#include "async/task.h"
#include "await_task.h"
#include "box/box_store.h"
#include "data/api/pennalo_api_v3.h"
#include "data/errors/pennalo_error.h"
#include "data/state/legacy_migrator/legacy_migrator_state.h"
#include "data/state/login/login_state.h"
#include "data/state/start/start_state.h"
#include "data/state/untis/untis_state.h"
#include "data/state/user/user_state.h"
#include "data/storage/storage.h"
#include "fault_box_io.h"
#include "isolated_environment.h"
#include "quiet.h"
#include "test_servers.h"

namespace pennalo::journey {

using pennalo::testing::await;

// The name of an error's kind ("NetworkConnectionError").
std::string errorKind(const PennaloErrorPtr& error);

// Every state a holder emits from now on, as texts.
template <class S>
class Recorder {
 public:
  using Describe = std::string (*)(const S&);
  Recorder(async::Cubit<S>& cubit, Describe describe) : describe_(describe) {
    subscription_ = cubit.listen([this](const typename async::Cubit<S>::StatePtr& state) {
      states.push_back(describe_(*state));
    });
  }
  // Waits until `count` states were recorded and then until the app is
  // quiet — no holder (this one or one it follows) or storage operation
  // under way, no request in flight, no state queued — so that any state
  // beyond the expected ones shows up too.
  const std::vector<std::string>& waitFor(
      std::size_t count, std::source_location where = std::source_location::current()) {
    pennalo::testing::runLoopUntil(
        std::to_string(count) + " recorded states", [&] { return states.size() >= count; },
        std::chrono::seconds(10), where);
    pennalo::testing::waitUntilQuiet({}, std::chrono::seconds(15), where);
    return states;
  }
  std::vector<std::string> states;

 private:
  Describe describe_;
  async::Subscription subscription_;
};

std::string describeStart(const StartState& state);
std::string describeLogin(const LoginState& state);
std::string describeUntis(const UntisState& state);
std::string describeMigrator(const LegacyMigratorState& state);
std::string describeUser(const UserState& state);

// How the server answers GET /user/login for one account's token.
enum class TokenReply { valid, rejected, unknownCredentials, malformed };

class JourneyFixture : public ::testing::Test {
 protected:
  JourneyFixture();
  ~JourneyFixture() override;

  // The client for this server, or for a loopback port where nothing
  // listens (the server is down).
  enum class Peer { server, down, silent };
  std::unique_ptr<PennaloApiV3> makeClient(Peer peer = Peer::server);
  // The settings makeClient builds its client from.
  PennaloApiV3::Settings clientSettings(Peer peer = Peer::server);

  // Stores an account "name" with the token "tok-name" and says how the
  // server treats that token.
  void storeAccount(const std::string& username, TokenReply reply = TokenReply::valid);
  // Writes accounts of the previous app generation (encrypted boxes) with
  // the given tokens.
  void storeLegacyTokens(const std::vector<std::string>& tokens);
  std::vector<std::string> storedUsernames();
  std::vector<PennaloUser> storedUsers();

  std::filesystem::path dir_;
  // The store's file system: real, with faults on demand (a full disk, a
  // read-only folder).
  std::shared_ptr<box::testing::FaultBoxIo> io_ = std::make_shared<box::testing::FaultBoxIo>();
  box::BoxStore store_{io_};
  std::unique_ptr<Storage> storage_;
  testing::TestServer server_;
  testing::SilentSocket silent_;
  // GET /user/login: the account and the answer for each token.
  struct TokenInfo {
    std::string username;
    TokenReply reply;
  };
  std::map<std::string, TokenInfo> tokens_;
  // POST /user/register, /user/untis/login, /user/migrate (by request token).
  testing::CannedReply registerReply_;
  testing::CannedReply untisReply_;
  std::map<std::string, testing::CannedReply> migrateReplies_;
  std::vector<std::string> reported_;
};

// The server's account object for `username`.
Json serverUser(const std::string& username);

}  // namespace pennalo::journey
