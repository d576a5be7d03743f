// MoodleCourse: one course of the student's Moodle, as the Pennalo server
// reports it. Every key is required: "id", "fullName", "shortName",
// "startDate" and "endDate" (ISO 8601, written as DateTime::toString()),
// "viewUrl", "courseImage" (Base64, decoded to bytes), "mainColorHex" (a hex
// colour, written "#RRGGBB") and "progress" (percent).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dates/date_time.h"
#include "utils/hex_color.h"
#include "utils/json_object.h"

namespace pennalo {

class MoodleCourse {
 public:
  MoodleCourse(std::int64_t id, std::string fullName, std::string shortName, DateTime start,
               DateTime end, std::string viewUrl, std::vector<std::uint8_t> courseImage,
               Color mainColor, std::int64_t progress);

  static MoodleCourse fromJson(const Json& json);
  // Keys in the order of the table above.
  Json toJson() const;

  std::int64_t id() const { return _id; }
  const std::string& fullName() const { return _fullName; }
  const std::string& shortName() const { return _shortName; }
  const DateTime& start() const { return _start; }
  const DateTime& end() const { return _end; }
  const std::string& viewUrl() const { return _viewUrl; }
  const std::vector<std::uint8_t>& courseImage() const { return _courseImage; }
  Color mainColor() const { return _mainColor; }
  std::int64_t progress() const { return _progress; }

  // The course's thumbnail on the Pennalo server (PennaloApiV3::
  // getMoodleCourseThumbnailUrl).
  std::string thumbnailUrl() const;

  // Debug text "MoodleCourse{_id: ..., _fullName: ..., ...}".
  std::string toString() const;

  bool operator==(const MoodleCourse&) const = default;

 private:
  std::int64_t _id;
  std::string _fullName;
  std::string _shortName;
  DateTime _start;
  DateTime _end;
  std::string _viewUrl;
  std::vector<std::uint8_t> _courseImage;
  Color _mainColor;
  std::int64_t _progress;
};

}  // namespace pennalo
