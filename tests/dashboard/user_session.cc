#include "user_session.h"

#include <gtest/gtest.h>

#include <exception>

#include "async/task.h"
#include "await_task.h"
#include "isolated_environment.h"

namespace pennalo::testing {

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
