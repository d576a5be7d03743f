// The shape shared by the three reference-data holders (FaecherCubit,
// TeacherCubit, RoomCubit): each publishes one list of the signed-in
// account (subjects, teachers or rooms) for the timetable's rows.
//
// On every UserLoggedIn the holder emits its initial state and then, when
// the account has the list, its loaded state with that list; other user
// states are ignored. States compare by identity.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "async/cubit.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/state/user/user_cubit.h"

namespace pennalo {

// The loaded state of a reference holder: the account's list.
template <class Base, class Item>
class ReferenceListLoaded : public Base {
 public:
  explicit ReferenceListLoaded(std::vector<Item> list) : list(std::move(list)) {}
  const std::vector<Item> list;
};

template <class Base, class Initial, class Loaded, class Item>
class ReferenceListCubit : public async::Cubit<Base> {
 public:
  using Cubit = async::Cubit<Base>;
  // The account's field this holder publishes.
  using Field = std::optional<std::vector<Item>> PennaloUser::*;

  // Starts in `Initial` and subscribes to `userCubit`, which must outlive it.
  ReferenceListCubit(UserCubit& userCubit, Field field)
      : Cubit(std::make_shared<Initial>()), field_(field) {
    _userStream = userCubit.listen([this](const UserCubit::StatePtr& state) {
      if (!state->template is<UserLoggedIn>()) return;
      const PennaloUser& user = state->template as<UserLoggedIn>().user;
      this->emit(std::make_shared<Initial>());
      if (const auto& list = user.*field_) this->emit(std::make_shared<Loaded>(*list));
    });
  }

  // Cancels the subscription to UserCubit, then closes the holder.
  void close() override {
    _userStream.cancel();
    Cubit::close();
  }

 private:
  Field field_;
  async::Subscription _userStream;
};

}  // namespace pennalo
