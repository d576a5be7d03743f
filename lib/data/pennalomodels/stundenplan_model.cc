/*
 * Builds the week timetable and sorts each day's lessons by lesson number once, at construction.
 */
#include "data/pennalomodels/stundenplan_model.h"

#include <algorithm>

namespace pennalo {
namespace {

// The day is taken by value, sorted and returned; stable_sort keeps equal numbers in arrival
// order, so the numbers 3, 1, 3' become 1, 3, 3'.
std::vector<SchulstundeModel> sorted(std::vector<SchulstundeModel> day) {
  std::stable_sort(day.begin(), day.end(),
                   [](const auto& a, const auto& b) { return a.schulStunde < b.schulStunde; });
  return day;
}

}  // namespace

// Sorting happens only here; the default constructor and later edits to the public vectors leave
// the order as it is.
StundenplanModel::StundenplanModel(std::vector<SchulstundeModel> mo,
                                   std::vector<SchulstundeModel> di,
                                   std::vector<SchulstundeModel> mi,
                                   std::vector<SchulstundeModel> do_,
                                   std::vector<SchulstundeModel> fr)
    : montag(sorted(std::move(mo))),
      dienstag(sorted(std::move(di))),
      mittwoch(sorted(std::move(mi))),
      donnerstag(sorted(std::move(do_))),
      freitag(sorted(std::move(fr))) {}

}  // namespace pennalo
