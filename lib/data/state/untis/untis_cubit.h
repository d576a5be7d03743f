// UntisCubit: links the signed-in account to Untis. The user name is the
// account's own (set by the login screen, and on every UserLoggedIn); the
// password is typed on the Untis screen and kept only in memory.
//
// Created by the composition root with the shared client and the UserCubit,
// which it follows; both must outlive it.
#pragma once

#include <string>

#include "async/cubit.h"
#include "async/task.h"
#include "data/api/pennalo_api_v3.h"
#include "data/api/untis_api.h"
#include "data/state/untis/untis_state.h"

namespace pennalo {

class UserCubit;

class UntisCubit : public async::Cubit<UntisState> {
 public:
  // Starts in UntisInitial and subscribes to `userCubit`: every UserLoggedIn
  // sets the user name of that account.
  UntisCubit(PennaloApiV3& api, UserCubit& userCubit);

  // Stores the user name and emits UntisSetUsername.
  void setUsername(std::string username);
  // Stores the password and emits UntisSubmittableChanged (true when user
  // name and password are both non-empty).
  void setPassword(std::string password);

  // Emits UntisSubmitting and signs in at Untis through the server:
  // UntisSubmitSuccess when the reply's "success" is true; UntisSubmitFailed
  // with the mapped error, or with UnknownCredentialsError for false. A 200
  // reply without a boolean "success" goes to crash reporting and ends in
  // UntisSubmitFailed with UnknownServerResponseError.
  async::Task<void> submit();

  const std::string& username() const { return username_; }

  // Cancels the subscription to UserCubit, then closes the holder.
  void close() override;

 private:
  UntisApi untisApi_;
  UserCubit& userCubit_;
  async::Subscription userStream_;
  std::string username_;
  std::string password_;
};

}  // namespace pennalo
