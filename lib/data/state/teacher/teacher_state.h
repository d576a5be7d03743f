// The states of TeacherCubit: the signed-in account's teachers for the timetable.
#pragma once

#include "async/state.h"
#include "data/pennalomodels/teacher_model.h"
#include "data/state/reference_list/reference_list_cubit.h"

namespace pennalo {

class TeacherState : public async::State {};

// No list published (before the first sign-in, and at each new sign-in
// until the account's list follows).
class TeacherInitial : public TeacherState {};

// The account's teachers.
class TeacherLoaded : public ReferenceListLoaded<TeacherState, TeacherModel> {
 public:
  using ReferenceListLoaded::ReferenceListLoaded;
};

}  // namespace pennalo
