// The states of RoomCubit: the signed-in account's rooms for the timetable.
#pragma once

#include "async/state.h"
#include "data/pennalomodels/room_model.h"
#include "data/state/reference_list/reference_list_cubit.h"

namespace pennalo {

class RoomState : public async::State {};

// No list published (before the first sign-in, and at each new sign-in
// until the account's list follows).
class RoomInitial : public RoomState {};

// The account's rooms.
class RoomLoaded : public ReferenceListLoaded<RoomState, RoomModel> {
 public:
  using ReferenceListLoaded::ReferenceListLoaded;
};

}  // namespace pennalo
