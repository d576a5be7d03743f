// RoomExtension, TeacherExtension, SubjectExtension: the lookups that turn a
// lesson's ids into the account's rooms, teachers and subjects. Each yields
// the first element whose id equals `id`, or a placeholder (id -1) when
// none does, so a row always has something to show.
#pragma once

#include <cstdint>
#include <vector>

#include "data/pennalomodels/room_model.h"
#include "data/pennalomodels/subject_model.h"
#include "data/pennalomodels/teacher_model.h"

namespace pennalo {

// Placeholder: id -1, "Unbekannt", "Unbekannter Raum".
RoomModel findRoom(const std::vector<RoomModel>& rooms, std::int64_t id);
// Placeholder: id -1, "Unbekannt", "Unbekannte Lehrkraft".
TeacherModel findTeacher(const std::vector<TeacherModel>& teachers, std::int64_t id);
// Placeholder: id -1, "Unbekannt", "Unbekanntes Fach".
SubjectModel findSubject(const std::vector<SubjectModel>& subjects, std::int64_t id);

}  // namespace pennalo
