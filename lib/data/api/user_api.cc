/*
 * Maps the shared client's account requests to PennaloResults. Each method passes the request's
 * task and a lambda that parses the reply to detail::toResult.
 */
#include "data/api/user_api.h"

#include "data/api/api_call.h"

namespace pennalo {

async::Task<PennaloResult<PennaloUser>> UserApi::login(std::string token) {
  // The token is passed without std::move. Both arguments of toResult use it (the request and the
  // lambda's capture), and their evaluation order is unspecified. The captured copy becomes the
  // parsed user's token.
  return detail::toResult<PennaloUser>(api_.login(token), [token](const ApiResponse& r) {
    return PennaloUser::fromJson(detail::replyJson(r), token);
  });
}

async::Task<PennaloResult<RegisterResult>> UserApi::register_(std::string username,
                                                              std::string password) {
  return detail::toResult<RegisterResult>(
      api_.register_(std::move(username), std::move(password)),
      [](const ApiResponse& r) { return RegisterResult::fromJson(detail::replyJson(r)); });
}

async::Task<PennaloResult<std::optional<MigrationResult>>> UserApi::migrateToken(
    std::string token) {
  return detail::toResult<std::optional<MigrationResult>>(
      api_.migrateToken(std::move(token)),
      [](const ApiResponse& r) -> std::optional<MigrationResult> {
        Json body = detail::replyJson(r);
        // find is only called on an object. A body of any other shape goes straight to
        // MigrationResult::fromJson.
        if (body.is_object()) {
          auto it = body.find("message");
          // Comparing the Json with a string literal is false for a non-string "message", so such
          // a body also goes on to fromJson.
          if (it != body.end() && *it == "Unauthenticated.") return std::nullopt;
        }
        return MigrationResult::fromJson(body);
      });
}

}  // namespace pennalo
