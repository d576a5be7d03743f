// RoomCubit: publishes the signed-in account's rooms (PennaloUser::rooms) on every
// UserLoggedIn; see ReferenceListCubit. Created by the composition root with
// the UserCubit, which must outlive it.
#pragma once

#include "data/state/reference_list/reference_list_cubit.h"
#include "data/state/room/room_state.h"

namespace pennalo {

class RoomCubit : public ReferenceListCubit<RoomState, RoomInitial, RoomLoaded, RoomModel> {
 public:
  explicit RoomCubit(UserCubit& userCubit) : ReferenceListCubit(userCubit, &PennaloUser::rooms) {}
};

}  // namespace pennalo
