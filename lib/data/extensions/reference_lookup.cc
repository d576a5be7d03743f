/*
 * Implements the three id lookups with one linear-search template. It returns a copy of the first
 * match, or the placeholder given by each caller.
 */
#include "data/extensions/reference_lookup.h"

#include <algorithm>

namespace pennalo {

namespace {

template <class T>
T findById(const std::vector<T>& list, std::int64_t id, T placeholder) {
  // This is a first-match search, so with duplicate ids the earlier element wins. An empty list
  // always yields the placeholder.
  auto it = std::find_if(list.begin(), list.end(), [id](const T& item) { return item.id == id; });
  return it == list.end() ? placeholder : *it;
}

}  // namespace

RoomModel findRoom(const std::vector<RoomModel>& rooms, std::int64_t id) {
  return findById(rooms, id, RoomModel{-1, "Unbekannt", "Unbekannter Raum"});
}

TeacherModel findTeacher(const std::vector<TeacherModel>& teachers, std::int64_t id) {
  return findById(teachers, id, TeacherModel{-1, "Unbekannt", "Unbekannte Lehrkraft"});
}

SubjectModel findSubject(const std::vector<SubjectModel>& subjects, std::int64_t id) {
  return findById(subjects, id, SubjectModel{-1, "Unbekannt", "Unbekanntes Fach"});
}

}  // namespace pennalo
