/*
 * Wraps the Moodle endpoints of PennaloApiV3 into PennaloResult values. Each endpoint call's task
 * goes to detail::toResult with a parser that builds the success value from the reply.
 * downloadFile instead awaits the download itself and turns any thrown exception into an error
 * result.
 */
#include "data/api/moodle_api.h"

#include "data/api/api_call.h"
#include "utils/base64.h"

namespace pennalo {

async::Task<PennaloResult<CoursesResult>> MoodleApi::getCourses(std::string token) {
  return detail::toResult<CoursesResult>(
      api_.moodleCourses(std::move(token)),
      [](const ApiResponse& r) { return CoursesResult::parseJson(detail::replyJson(r)); });
}

async::Task<PennaloResult<NoResult>> MoodleApi::login(std::string token, std::string username,
                                                      std::string password) {
  return detail::toResult<NoResult>(
      api_.moodleLogin(std::move(token), std::move(username), std::move(password)),
      [](const ApiResponse&) { return NoResult{}; });
}

async::Task<PennaloResult<std::optional<std::string>>> MoodleApi::generateCookie(
    std::string token) {
  return detail::toResult<std::optional<std::string>>(
      api_.moodleCookie(std::move(token)), [](const ApiResponse& r) {
        Json body = detail::replyJson(r);
        JsonObject o(body);
        // A missing key is handed to required() so that it counts as an error. A key present with
        // null reaches optionalString and gives none.
        if (o.json().find("cookie") == o.json().end()) o.required("cookie");
        return o.optionalString("cookie");
      });
}

async::Task<PennaloResult<std::vector<std::uint8_t>>> MoodleApi::fetchUserAvatar(
    std::string token) {
  return detail::toResult<std::vector<std::uint8_t>>(
      api_.moodleAvatar(std::move(token)), [](const ApiResponse& r) {
        Json body = detail::replyJson(r);
        // converted reads the string under "avatar" and passes it through base64Decode to get the
        // bytes.
        return JsonObject(body).converted("avatar",
                                          [](const std::string& s) { return base64Decode(s); });
      });
}

async::Task<PennaloResult<std::filesystem::path>> MoodleApi::downloadFile(
    std::string fileName, std::string url, std::string moodleSessionCookie,
    http::Progress onReceiveProgress) {
  std::optional<std::filesystem::path> file;
  std::exception_ptr failure;
  try {
    file = co_await api_.downloadMoodleFile(std::move(url), std::move(fileName),
                                            std::move(moodleSessionCookie),
                                            std::move(onReceiveProgress));
  } catch (...) {
    failure = std::current_exception();
  }
  // file is set only when the await returned, so it is dereferenced only on success.
  if (failure) co_return PennaloResult<std::filesystem::path>::handleException(failure);
  co_return PennaloResult<std::filesystem::path>(std::move(*file));
}

}  // namespace pennalo
