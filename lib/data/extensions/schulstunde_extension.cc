/*
 * Implements searchVertretung by narrowing step by step: a signed-in user, then a personal
 * subject, then a downloaded plan, then the lesson's day, then a matching entry. Any step that
 * fails yields no entry.
 */
#include "data/extensions/schulstunde_extension.h"

#include <algorithm>

namespace pennalo {

std::optional<VertretungModel> searchVertretung(const SchulstundeModel& lesson,
                                                const UserState& userState,
                                                const VertretungsplanState& planState) {
  if (!userState.is<UserLoggedIn>()) return std::nullopt;
  const PennaloUser& user = userState.as<UserLoggedIn>().user;
  // An absent personalSubjects list leaves nothing to match, so the result is no entry.
  if (!user.personalSubjects) return std::nullopt;
  const auto& personal = *user.personalSubjects;
  auto subject = std::find_if(personal.begin(), personal.end(),
                              [&](const SubjectModel& s) { return s.id == lesson.subjectID; });
  if (subject == personal.end() || !planState.is<VertretungsplanDownloaded>()) return std::nullopt;

  const VertretungsplanResult& plan = planState.as<VertretungsplanDownloaded>().filteredResult;
  // Only the first day on the lesson's date is searched. The return after the inner loop ends the
  // search even if a later day has the same date.
  for (const VertretungsTagModel* tag : {&plan.tag1, &plan.tag2, &plan.tag3}) {
    if (!SameDay::isSameDay(tag->datum, lesson.startDateTime)) continue;
    for (const VertretungModel& entry : tag->vertretungen)
      if (entry.fach == subject->name) return entry;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace pennalo
