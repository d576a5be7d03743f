/*
 * Fetches a Moodle session for the signed-in account and puts it into the embedded browser's
 * cookie store. The cookie address is worked out once, in the constructor, from the API's Moodle
 * URL. Each UserLoggedIn stores the account and starts download() without waiting for it.
 * download() reports a server error as it came. It treats a thrown exception or a missing session
 * as UnknownServerResponseError, and touches the cookies only when it has a session value.
 */
#include "data/state/moodle_cookie/moodle_cookie_cubit.h"

#include <exception>
#include <memory>

#include "async/loop.h"
#include "data/errors/unknown_server_response_error.h"
#include "data/state/user/user_cubit.h"
#include "platform/http/http_session.h"

namespace pennalo {
namespace {

// "https://host[:port]/" of the Moodle site; the site's own path plays no
// part, the cookie belongs to the whole host.
std::string rootOf(const std::string& moodleUrl) {
  // An address that does not parse or is not https throws, which makes the constructor fail.
  auto origin = http::originOf(moodleUrl);
  if (!origin || origin->scheme != "https")
    throw std::invalid_argument("MoodleCookieCubit: the Moodle address must be https");
  // An IPv6 host contains ':' and is put in brackets so it is not read as a port.
  std::string host =
      origin->host.find(':') != std::string::npos ? "[" + origin->host + "]" : origin->host;
  // The default port 443 is left out; port 8443 gives ":8443/" after the host.
  return "https://" + host + (origin->port == 443 ? "" : ":" + std::to_string(origin->port)) + "/";
}

}  // namespace

MoodleCookieCubit::MoodleCookieCubit(PennaloApiV3& api, UserCubit& userCubit,
                                     platform::WebCookieStore& cookies)
    : Cubit(std::make_shared<MoodleCookieInitial>()),
      _api(api),
      userCubit(userCubit),
      cookies_(cookies),
      cookieUrl_(rootOf(api.moodleUrl())) {
  _userStream = userCubit.listen([this](const UserCubit::StatePtr& state) {
    if (!state->is<UserLoggedIn>()) return;
    _user = state->as<UserLoggedIn>().user;
    async::startWithoutWaiting(download());
  });
}

async::Task<void> MoodleCookieCubit::download() {
  if (!_user) co_return;
  emit(std::make_shared<MoodleCookieDownloading>());
  std::optional<PennaloResult<std::optional<std::string>>> result;
  try {
    result.emplace(co_await _api.generateCookie(_user->token));
  } catch (...) {
    async::reportUnhandled(std::current_exception());
  }
  // A server error keeps its own error object; the cookies stay as they were.
  if (result && !result->success()) {
    emit(std::make_shared<MoodleCookieDownloadError>(result->error()));
    co_return;
  }
  // There is no result either when the call threw or when the reply had no session value.
  if (!result || !result->result()) {
    emit(std::make_shared<MoodleCookieDownloadError>(
        std::make_shared<UnknownServerResponseError>()));
    co_return;
  }
  std::string cookie = *result->result();
  // Awaited in order, so the new cookie is set only after the deletion has finished.
  co_await cookies_.deleteAllCookies();
  co_await cookies_.setCookie(kCookieName, cookie, cookieUrl_, "/");
  emit(std::make_shared<MoodleCookieDownloaded>(std::move(cookie)));
}

void MoodleCookieCubit::close() {
  _userStream.cancel();
  Cubit::close();
}

}  // namespace pennalo
