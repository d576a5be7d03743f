// Addresses derived from the Pennalo server's base address that are needed
// without a client object (course thumbnails).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pennalo {

// The build setting's base address of the Pennalo server API v3.
std::string_view serverBaseUrl();

// `baseUrl` + "/moodle/thumbnail/" + id in decimal + ".png".
std::string moodleCourseThumbnailUrl(std::string_view baseUrl, std::int64_t id);

}  // namespace pennalo
