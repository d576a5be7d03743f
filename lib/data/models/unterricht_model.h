// UnterrichtModel: one timetable entry of the previous app generation, with
// its teacher and subject resolved from the lists it is read with.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/models/fach_model.h"
#include "data/models/lehrer_model.h"
#include "data/models/wochentag.h"
#include "utils/json_object.h"

namespace pennalo::legacy {

// Start and end ("HH:mm") of lesson `stunde`; numbers outside 1-11 give the
// times of the first lesson.
std::pair<std::string, std::string> lessonTimes(std::int64_t stunde);

class UnterrichtModel {
 public:
  std::int64_t id = 0;
  LehrerModel lehrer;
  FachModel fach;
  std::int64_t stunde = 0;
  std::string raum;
  Wochentag wochentag = Wochentag::montag;

  // Reads "id", "lehrer_id", "fach_id", "stunde", "raum" (missing or null:
  // ""), "wochentag" (any value whose text, lower-cased, names a day). The
  // teacher and the subject are the first of `teachers` / `subjects` with
  // that id; a missing one is a JsonParseError naming the key.
  static UnterrichtModel fromJson(const Json& json, const std::vector<FachModel>& subjects,
                                  const std::vector<LehrerModel>& teachers);
  // "id", "lehrer_id", "fach_id", "stunde", "raum", "wochentag" (the day's name).
  Json toJson() const;

  const std::string& stundeBeginn() const { return stundeBeginn_; }
  const std::string& stundeEnde() const { return stundeEnde_; }

  bool operator==(const UnterrichtModel&) const = default;

 private:
  std::string stundeBeginn_;
  std::string stundeEnde_;
};

}  // namespace pennalo::legacy
