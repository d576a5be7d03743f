// MoodleCookieCubit: fetches a ready Moodle session for the signed-in
// account from the Pennalo server and puts it into the embedded browser as
// the cookie "MoodleSession" for the root ("/") of the school's Moodle site,
// after deleting every earlier cookie of the browser. The course inspector
// then opens Moodle already signed in.
//
// Follows UserCubit: every UserLoggedIn keeps the account and downloads.
// Created by the composition root; the client, the UserCubit and the cookie
// store must outlive it.
#pragma once

#include <optional>
#include <string>

#include "async/cubit.h"
#include "async/task.h"
#include "data/api/moodle_api.h"
#include "data/api/pennalo_api_v3.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/state/moodle_cookie/moodle_cookie_state.h"
#include "platform/web_view/web_cookie_store.h"

namespace pennalo {

class UserCubit;

class MoodleCookieCubit : public async::Cubit<MoodleCookieState> {
 public:
  static constexpr const char* kCookieName = "MoodleSession";

  // The cookie goes into `cookies` for the root of `api`'s Moodle site
  // (PennaloApiV3::moodleUrl, which must be an https address).
  MoodleCookieCubit(PennaloApiV3& api, UserCubit& userCubit, platform::WebCookieStore& cookies);

  // Emits MoodleCookieDownloading and asks the server for a session. On
  // success: deletes the browser's cookies, sets "MoodleSession" (waiting for
  // both) and emits MoodleCookieDownloaded. On failure emits
  // MoodleCookieDownloadError and leaves the cookies alone. A 200 reply
  // without a session value (null) is a failure of its own:
  // UnknownServerResponseError, as is a reply that does not parse (which
  // also goes to crash reporting). Before the first sign-in: nothing.
  async::Task<void> download();

  // The address the cookie is set for: the Moodle site's root, "https://host[:port]/".
  const std::string& cookieUrl() const { return cookieUrl_; }

  // Cancels the subscription to UserCubit, then closes the holder.
  void close() override;

 private:
  MoodleApi _api;
  UserCubit& userCubit;
  async::Subscription _userStream;
  std::optional<PennaloUser> _user;
  platform::WebCookieStore& cookies_;
  std::string cookieUrl_;
};

}  // namespace pennalo
