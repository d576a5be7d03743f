// PennaloUser: one account as the app knows it (the server's reply to the
// token sign-in, and the record of the accounts box).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/pennalomodels/klasse_model.h"
#include "data/pennalomodels/room_model.h"
#include "data/pennalomodels/subject_model.h"
#include "data/pennalomodels/teacher_model.h"
#include "utils/json_object.h"

namespace pennalo {

struct PennaloUser {
  std::string name;
  std::string username;
  std::string token;
  std::optional<KlasseModel> klasse;
  bool untisRequired = false;
  std::optional<std::vector<TeacherModel>> teachers;
  std::optional<std::vector<SubjectModel>> subjects;
  std::optional<std::vector<SubjectModel>> personalSubjects;
  std::optional<std::vector<RoomModel>> rooms;
  std::optional<std::string> message;

  // Reads "name", "username", "klasse", "untisRequired", "teachers",
  // "subjects", "personal_subjects", "rooms", "message" (in that order). The
  // token comes from the caller; a "token" key in the object is ignored.
  // Absent or null optional keys give none; wrong types fail.
  static PennaloUser fromJson(const Json& json, std::string token);

  // Exactly ten keys in this order: "name", "username", "token", "klasse",
  // "untisRequired", "teachers", "subjects", "rooms", "personal_subjects",
  // "message"; none is written as null.
  Json toJson() const;

  // The part of `name` before the first blank.
  std::string firstName() const;

  bool operator==(const PennaloUser&) const = default;
};

}  // namespace pennalo
