// MoodleApi: the Moodle calls over the shared client (course list, sign-in,
// session cookie, avatar) and the file download. Results as in UserApi.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "async/task.h"
#include "data/api/models/courses_result.h"
#include "data/api/pennalo_api_v3.h"
#include "data/api/pennalo_result.h"

namespace pennalo {

class MoodleApi {
 public:
  explicit MoodleApi(PennaloApiV3& api) : api_(api) {}

  async::Task<PennaloResult<CoursesResult>> getCourses(std::string token);
  // Success carries no value; the body of a 200 reply is not read.
  async::Task<PennaloResult<NoResult>> login(std::string token, std::string username,
                                             std::string password);
  // The reply's "cookie" (the key must be present; null gives none).
  async::Task<PennaloResult<std::optional<std::string>>> generateCookie(std::string token);
  // The reply's "avatar", Base64-decoded.
  async::Task<PennaloResult<std::vector<std::uint8_t>>> fetchUserAvatar(std::string token);
  // PennaloApiV3::downloadMoodleFile; every failure (a refused file name, a
  // status outside 200-299, a truncated body) becomes an error result.
  async::Task<PennaloResult<std::filesystem::path>> downloadFile(std::string fileName,
                                                                 std::string url,
                                                                 std::string moodleSessionCookie,
                                                                 http::Progress onReceiveProgress);

 private:
  PennaloApiV3& api_;
};

}  // namespace pennalo
