// The states of FaecherCubit: the signed-in account's subjects for the timetable.
#pragma once

#include "async/state.h"
#include "data/pennalomodels/subject_model.h"
#include "data/state/reference_list/reference_list_cubit.h"

namespace pennalo {

class FaecherState : public async::State {};

// No list published (before the first sign-in, and at each new sign-in
// until the account's list follows).
class FaecherInitial : public FaecherState {};

// The account's subjects.
class FaecherLoaded : public ReferenceListLoaded<FaecherState, SubjectModel> {
 public:
  using ReferenceListLoaded::ReferenceListLoaded;
};

}  // namespace pennalo
