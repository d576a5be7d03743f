#include "data/api/api_urls.h"

#include "constants/build_config.h"

namespace pennalo {

std::string_view serverBaseUrl() { return build_config::kServerBaseUrl; }

// For base "B" and id 42 this gives "B/moodle/thumbnail/42.png".
std::string moodleCourseThumbnailUrl(std::string_view baseUrl, std::int64_t id) {
  return std::string(baseUrl) + "/moodle/thumbnail/" + std::to_string(id) + ".png";
}

}  // namespace pennalo
