/*
 * Converts a MoodleCourse between the server's JSON and its fields, builds its thumbnail address,
 * and renders a debug text. fromJson reads every key into locals first and only then calls the
 * constructor, so a failing key never leaves a half-filled course. toJson writes the same keys
 * back, encoding the image bytes as Base64 again and the colour as hex.
 */
#include "data/pennalomodels/moodle_course.h"

#include <cstdio>

#include "data/api/api_urls.h"
#include "utils/base64.h"

namespace pennalo {
namespace {

// Wraps DateTime::parse as a plain function so both date keys can pass it to converted().
DateTime isoDate(const std::string& text) { return DateTime::parse(text); }

}  // namespace

MoodleCourse::MoodleCourse(std::int64_t id, std::string fullName, std::string shortName,
                           DateTime start, DateTime end, std::string viewUrl,
                           std::vector<std::uint8_t> courseImage, Color mainColor,
                           std::int64_t progress)
    : _id(id),
      _fullName(std::move(fullName)),
      _shortName(std::move(shortName)),
      _start(start),
      _end(end),
      _viewUrl(std::move(viewUrl)),
      _courseImage(std::move(courseImage)),
      _mainColor(mainColor),
      _progress(progress) {}

MoodleCourse MoodleCourse::fromJson(const Json& json) {
  JsonObject o(json);
  auto id = o.integer("id");
  auto fullName = o.string("fullName");
  auto shortName = o.string("shortName");
  auto start = o.converted("startDate", isoDate);
  auto end = o.converted("endDate", isoDate);
  auto viewUrl = o.string("viewUrl");
  // The Base64 text of "courseImage" is decoded to raw bytes here; toJson encodes those bytes
  // again.
  auto image = o.converted("courseImage", [](const std::string& s) { return base64Decode(s); });
  auto color =
      o.converted("mainColorHex", [](const std::string& s) { return HexColor::fromHex(s); });
  auto progress = o.integer("progress");
  return MoodleCourse(id, std::move(fullName), std::move(shortName), start, end, std::move(viewUrl),
                      std::move(image), color, progress);
}

Json MoodleCourse::toJson() const {
  Json j = Json::object();
  j["id"] = _id;
  j["fullName"] = _fullName;
  j["shortName"] = _shortName;
  j["startDate"] = _start.toString();
  j["endDate"] = _end.toString();
  j["viewUrl"] = _viewUrl;
  j["courseImage"] = base64Encode(_courseImage);
  j["mainColorHex"] = _mainColor.toHex();
  j["progress"] = _progress;
  return j;
}

// Built only from serverBaseUrl() and this course's id; the image bytes held here play no part.
std::string MoodleCourse::thumbnailUrl() const {
  return moodleCourseThumbnailUrl(serverBaseUrl(), _id);
}

std::string MoodleCourse::toString() const {
  // "Color(0x", eight hex digits and ")" make 17 characters, so 24 bytes leave room for the
  // terminator; for example, the value 0xff000000 prints as "Color(0xff000000)".
  char color[24];
  std::snprintf(color, sizeof color, "Color(0x%08x)", _mainColor.value());
  // The image is listed byte by byte in decimal, so bytes 137 and 80 give "[137, 80]" and the text
  // grows with the image.
  std::string image = "[";
  for (std::size_t i = 0; i < _courseImage.size(); ++i) {
    if (i > 0) image += ", ";
    image += std::to_string(_courseImage[i]);
  }
  image += "]";
  return "MoodleCourse{_id: " + std::to_string(_id) + ", _fullName: " + _fullName +
         ", _shortName: " + _shortName + ", _start: " + _start.toString() +
         ", _end: " + _end.toString() + ", _viewUrl: " + _viewUrl + ", _mainColor: " + color +
         ", _progress: " + std::to_string(_progress) + ", _courseImage: " + image + "}";
}

}  // namespace pennalo
