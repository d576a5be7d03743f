/*
 * Collects the Untis user name and password and submits them through the server. The user name
 * follows each UserLoggedIn, the password comes only from setPassword, and submit() maps the reply
 * to a success or a failure state.
 */
#include "data/state/untis/untis_cubit.h"

#include <exception>
#include <memory>
#include <optional>

#include "async/loop.h"
#include "data/errors/unknown_credentials_error.h"
#include "data/errors/unknown_server_response_error.h"
#include "data/state/user/user_cubit.h"

namespace pennalo {

UntisCubit::UntisCubit(PennaloApiV3& api, UserCubit& userCubit)
    : Cubit(std::make_shared<UntisInitial>()), untisApi_(api), userCubit_(userCubit) {
  userStream_ = userCubit_.listen([this](const UserCubit::StatePtr& state) {
    if (state->is<UserLoggedIn>()) setUsername(state->as<UserLoggedIn>().user.username);
  });
}

void UntisCubit::setUsername(std::string username) {
  username_ = std::move(username);
  // A name equal to the current one yields an equal UntisSetUsername, which the holder does not
  // pass on again.
  emit(std::make_shared<UntisSetUsername>(username_));
}

void UntisCubit::setPassword(std::string password) {
  password_ = std::move(password);
  // The flag is computed only here, so a later setUsername does not emit a new
  // UntisSubmittableChanged.
  emit(std::make_shared<UntisSubmittableChanged>(!username_.empty() && !password_.empty()));
}

async::Task<void> UntisCubit::submit() {
  emit(std::make_shared<UntisSubmitting>());
  std::optional<PennaloResult<bool>> result;
  try {
    result.emplace(co_await untisApi_.login(username_, password_));
  } catch (const std::exception&) {
    // A 200 reply without a boolean "success": the attempt must end, so
    // the student can try again; crash reporting learns about the reply.
    async::reportUnhandled(std::current_exception());
  }
  if (!result) {
    emit(std::make_shared<UntisSubmitFailed>(std::make_shared<UnknownServerResponseError>()));
  } else if (!result->success()) {
    emit(std::make_shared<UntisSubmitFailed>(result->error()));
  } else if (result->result()) {
    emit(std::make_shared<UntisSubmitSuccess>());
  } else {
    emit(std::make_shared<UntisSubmitFailed>(std::make_shared<UnknownCredentialsError>()));
  }
}

void UntisCubit::close() {
  userStream_.cancel();
  Cubit::close();
}

}  // namespace pennalo
