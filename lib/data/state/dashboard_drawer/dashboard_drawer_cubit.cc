#include "data/state/dashboard_drawer/dashboard_drawer_cubit.h"

#include <memory>

#include "data/state/user/user_cubit.h"

namespace pennalo {

DashboardDrawerCubit::DashboardDrawerCubit(UserCubit& userCubit)
    : Cubit(std::make_shared<DashboardDrawerInitial>()), userCubit_(userCubit) {
  // Whatever the user state is, the account (or its data) may have changed
  // under an open drawer; the panel is shown bare again.
  userStream_ = userCubit_.listen([this](const UserCubit::StatePtr&) { closeDrawer(); });
}

void DashboardDrawerCubit::openDrawer() {
  open_ = true;
  emit(std::make_shared<DashboardDrawerOpened>());
}

void DashboardDrawerCubit::closeDrawer() {
  open_ = false;
  emit(std::make_shared<DashboardDrawerClosed>());
}

void DashboardDrawerCubit::toggle() {
  if (open_) {
    closeDrawer();
  } else {
    openDrawer();
  }
}

void DashboardDrawerCubit::close() {
  userStream_.cancel();
  Cubit::close();
}

}  // namespace pennalo
