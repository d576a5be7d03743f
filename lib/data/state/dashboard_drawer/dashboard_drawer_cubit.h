// DashboardDrawerCubit: remembers whether the dashboard's navigation drawer
// is open. Created once by the composition root with the UserCubit; every
// state of that holder (a sign-in, an account switch) closes the drawer, so
// a freshly signed-in account always lands on the bare panel.
//
// The holder keeps a reference to the UserCubit, which must outlive it (both
// live as long as the root object).
#pragma once

#include "async/cubit.h"
#include "data/state/dashboard_drawer/dashboard_drawer_state.h"

namespace pennalo {

class UserCubit;

class DashboardDrawerCubit : public async::Cubit<DashboardDrawerState> {
 public:
  // Starts in DashboardDrawerInitial with the drawer closed and subscribes to
  // `userCubit`'s states.
  explicit DashboardDrawerCubit(UserCubit& userCubit);

  // Marks the drawer open and emits DashboardDrawerOpened.
  void openDrawer();
  // Marks the drawer closed and emits DashboardDrawerClosed (also when it
  // was closed already).
  void closeDrawer();
  // closeDrawer() when open, openDrawer() otherwise.
  void toggle();

  bool isOpen() const { return open_; }

  // Cancels the subscription to the UserCubit, then closes the holder.
  void close() override;

 private:
  UserCubit& userCubit_;
  async::Subscription userStream_;
  bool open_ = false;
};

}  // namespace pennalo
