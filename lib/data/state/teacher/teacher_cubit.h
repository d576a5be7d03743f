// TeacherCubit: publishes the signed-in account's teachers (PennaloUser::teachers) on every
// UserLoggedIn; see ReferenceListCubit. Created by the composition root with
// the UserCubit, which must outlive it.
#pragma once

#include "data/state/reference_list/reference_list_cubit.h"
#include "data/state/teacher/teacher_state.h"

namespace pennalo {

class TeacherCubit
    : public ReferenceListCubit<TeacherState, TeacherInitial, TeacherLoaded, TeacherModel> {
 public:
  explicit TeacherCubit(UserCubit& userCubit)
      : ReferenceListCubit(userCubit, &PennaloUser::teachers) {}
};

}  // namespace pennalo
