// FaecherCubit: publishes the signed-in account's subjects (PennaloUser::subjects) on every
// UserLoggedIn; see ReferenceListCubit. Created by the composition root with
// the UserCubit, which must outlive it.
#pragma once

#include "data/state/faecher/faecher_state.h"
#include "data/state/reference_list/reference_list_cubit.h"

namespace pennalo {

class FaecherCubit
    : public ReferenceListCubit<FaecherState, FaecherInitial, FaecherLoaded, SubjectModel> {
 public:
  explicit FaecherCubit(UserCubit& userCubit)
      : ReferenceListCubit(userCubit, &PennaloUser::subjects) {}
};

}  // namespace pennalo
