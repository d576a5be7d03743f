// libFuzzer target for the JSON models the server sends, one binary per
// model (PENNALO_FUZZ_MODEL names it): account, plan, timetable, events,
// courses.
//
// Input: the reply body. A body that is not JSON, or that the model refuses,
// is the reader's answer to bad input (any std::exception: the app reports
// such a 200 reply and shows its error). A body the model accepts must
// survive the cache: written with toJson and read back, it gives the same
// model, and writing that again gives the same text (Storage reads back
// what the adapters wrote; a record it cannot read would make a box
// unreadable). A course's colour is stored as six digits without its alpha,
// so for courses the model read back is compared with the opaque original.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "data/api/models/courses_result.h"
#include "data/api/models/stundenplan_result.h"
#include "data/api/models/termine_result.h"
#include "data/api/models/vertretungsplan_result.h"
#include "data/pennalomodels/pennalo_user.h"

namespace {

using namespace pennalo;

#define PENNALO_MODEL_account 1
#define PENNALO_MODEL_plan 2
#define PENNALO_MODEL_timetable 3
#define PENNALO_MODEL_events 4
#define PENNALO_MODEL_courses 5
#define PENNALO_MODEL_ID(name) PENNALO_MODEL_##name
#define PENNALO_SELECTED(name) PENNALO_MODEL_ID(name)

#if PENNALO_SELECTED(PENNALO_FUZZ_MODEL) == PENNALO_MODEL_account
using Model = PennaloUser;
// The token travels beside the object (the server's account has none; the
// stored record keeps it under "token").
Model read(const Json& json) {
  const Json* token = json.is_object() && json.contains("token") ? &json["token"] : nullptr;
  return PennaloUser::fromJson(json, token && token->is_string() ? token->get<std::string>() : "t");
}
#elif PENNALO_SELECTED(PENNALO_FUZZ_MODEL) == PENNALO_MODEL_plan
using Model = VertretungsplanResult;
Model read(const Json& json) { return VertretungsplanResult::fromJson(json); }
#elif PENNALO_SELECTED(PENNALO_FUZZ_MODEL) == PENNALO_MODEL_timetable
using Model = StundenplanResult;
Model read(const Json& json) { return StundenplanResult::parseJson(json); }
#elif PENNALO_SELECTED(PENNALO_FUZZ_MODEL) == PENNALO_MODEL_events
using Model = TermineResult;
Model read(const Json& json) { return TermineResult::parseJson(json); }
#elif PENNALO_SELECTED(PENNALO_FUZZ_MODEL) == PENNALO_MODEL_courses
using Model = CoursesResult;
Model read(const Json& json) { return CoursesResult::parseJson(json); }
// What the cache can hold of a course list: every colour opaque.
Model stored(const Model& model) {
  std::vector<MoodleCourse> courses;
  for (const MoodleCourse& c : model.moodleCourses())
    courses.emplace_back(c.id(), c.fullName(), c.shortName(), c.start(), c.end(), c.viewUrl(),
                         c.courseImage(), Color(c.mainColor().value() | 0xff000000u), c.progress());
  return Model(std::move(courses));
}
#define PENNALO_HAS_STORED_FORM 1
#else
#error "PENNALO_FUZZ_MODEL must be one of account, plan, timetable, events, courses"
#endif

#ifndef PENNALO_HAS_STORED_FORM
// Every other model is stored without loss.
const Model& stored(const Model& model) { return model; }
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Json json = Json::parse(data, data + size, nullptr, false);
  if (json.is_discarded()) return 0;
  std::optional<Model> parsed;
  try {
    parsed.emplace(read(json));
  } catch (const std::exception&) {
    return 0;
  }
  const Model& model = *parsed;
  Json written = model.toJson();
  std::string text = written.dump();
  // What the cache holds must read back: no exception may escape here.
  Model again = read(Json::parse(text));
  if (!(again == stored(model))) std::abort();
  if (again.toJson().dump() != text) std::abort();
  return 0;
}
