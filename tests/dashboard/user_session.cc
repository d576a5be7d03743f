#include "user_session.h"

#include <gtest/gtest.h>

#include <exception>

#include "async/task.h"
#include "isolated_environment.h"

namespace pennalo::testing {

namespace {

// Runs the loop until `task` has finished; rethrows its failure.
void await(async::Task<void> task) {
  auto done = std::make_shared<bool>(false);
  auto error = std::make_shared<std::exception_ptr>();
  auto runner = [](async::Task<void> t, std::shared_ptr<bool> done,
                   std::shared_ptr<std::exception_ptr> error) -> async::Task<void> {
    try {
      co_await std::move(t);
    } catch (...) {
      *error = std::current_exception();
    }
    *done = true;
  };
  async::startWithoutWaiting(runner(std::move(task), done, error));
  runLoopUntil([&] { return *done; });
  if (*error) std::rethrow_exception(*error);
}

}  // namespace

PennaloUser demoUser(std::string name, std::string username, std::optional<std::string> klasse) {
  PennaloUser user;
  user.name = std::move(name);
  user.username = std::move(username);
  user.token = "token-of-" + user.username;
  if (klasse) user.klasse = KlasseModel{17, *klasse, DateTime(2030, 7, 31)};
  return user;
}

UserSession::UserSession() : store_(std::make_unique<box::BoxStore>()) {
  await(store_->init(freshDirectory("boxes")));
  storage_ = std::make_unique<Storage>(*store_);
  userCubit_ = std::make_unique<UserCubit>(*storage_);
}

UserSession::~UserSession() {
  userCubit_->close();
  drainLoop();
}

void UserSession::signIn(const PennaloUser& user, bool offline) {
  await(storage_->saveAccount(user));
  bool delivered = false;
  auto subscription = userCubit_->listen([&](const UserCubit::StatePtr& state) {
    if (state->is<UserLoggedIn>()) delivered = true;
  });
  await(userCubit_->login(user, offline));
  runLoopUntil([&] { return delivered; });
}

}  // namespace pennalo::testing
