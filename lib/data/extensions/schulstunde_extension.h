// SchulstundeExtension: pairs a lesson with the substitution-plan entry that
// concerns it.
//
// The entry is looked up in the plan filtered by the account's subjects:
// the lesson's subject must be one of the account's personal subjects (an
// absent list counts as empty); the plan's first day (tag1, tag2, tag3) on
// the lesson's calendar day is taken, and of its entries (in their sorted
// order) the first whose `fach` equals the subject's short name exactly.
// The lesson number is not compared: every lesson of that subject on that
// day pairs with the same entry.
#pragma once

#include <optional>

#include "data/pennalomodels/schulstunde_model.h"
#include "data/pennalomodels/vertretung_model.h"
#include "data/state/user/user_state.h"
#include "data/state/vertretungsplan/vertretungsplan_state.h"

namespace pennalo {

// From the current states of UserCubit and VertretungsplanCubit. None when
// the user state is not UserLoggedIn, the subject is not a personal
// subject, the plan state is not VertretungsplanDownloaded (its
// filteredResult is used, whatever the screen of the plan shows), no plan
// day is the lesson's day, or that day has no entry for the subject.
std::optional<VertretungModel> searchVertretung(const SchulstundeModel& lesson,
                                                const UserState& userState,
                                                const VertretungsplanState& planState);

}  // namespace pennalo
