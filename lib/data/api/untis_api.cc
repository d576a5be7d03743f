/*
 * Turns the shared client's three timetable requests into PennaloResults. Each method hands
 * detail::toResult the request's task and a lambda that builds the value from a reply.
 */
#include "data/api/untis_api.h"

#include "data/api/api_call.h"

namespace pennalo {

async::Task<PennaloResult<bool>> UntisApi::login(std::string username, std::string password) {
  return detail::toResult<bool>(api_.untisLogin(std::move(username), std::move(password)),
                                [](const ApiResponse& r) {
                                  // The body is parsed into a Json first so that JsonObject can
                                  // read "success" from it. A missing or non-boolean key throws
                                  // JsonParseError, as UserApi describes.
                                  Json body = detail::replyJson(r);
                                  return JsonObject(body).boolean("success");
                                });
}

async::Task<PennaloResult<StundenplanResult>> UntisApi::getStundenplan(std::string token) {
  return detail::toResult<StundenplanResult>(
      api_.stundenplan(std::move(token)),
      [](const ApiResponse& r) { return StundenplanResult::parseJson(detail::replyJson(r)); });
}

async::Task<PennaloResult<std::vector<std::uint8_t>>> UntisApi::getStundenplanPDF(std::string token,
                                                                                  bool dark) {
  // The PDF is not parsed as JSON. The lambda returns a copy of the reply's bytes, because it gets
  // the reply by const reference.
  return detail::toResult<std::vector<std::uint8_t>>(api_.stundenplanPDF(std::move(token), dark),
                                                     [](const ApiResponse& r) { return r.bytes; });
}

}  // namespace pennalo
