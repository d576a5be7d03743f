// StundenplanModel: the week timetable, Monday to Friday. Each day's lessons
// are kept sorted by `schulStunde`, ascending (lessons with equal numbers
// keep their order of arrival).
#pragma once

#include <vector>

#include "data/pennalomodels/schulstunde_model.h"

namespace pennalo {

struct StundenplanModel {
  std::vector<SchulstundeModel> montag;
  std::vector<SchulstundeModel> dienstag;
  std::vector<SchulstundeModel> mittwoch;
  std::vector<SchulstundeModel> donnerstag;
  std::vector<SchulstundeModel> freitag;

  // Takes the five days' lessons and sorts each day.
  StundenplanModel(std::vector<SchulstundeModel> montag, std::vector<SchulstundeModel> dienstag,
                   std::vector<SchulstundeModel> mittwoch, std::vector<SchulstundeModel> donnerstag,
                   std::vector<SchulstundeModel> freitag);
  StundenplanModel() = default;

  bool operator==(const StundenplanModel&) const = default;
};

}  // namespace pennalo
