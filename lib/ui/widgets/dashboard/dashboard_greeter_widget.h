// DashboardGreeterWidget: greets the signed-in student by first name,
// "Hallo <first name>,\nschön Dich wieder zu sehen 😊" (large label style,
// "Inter-Medium"). Rebuilds on every UserCubit state; shows nothing unless
// the state is UserLoggedIn. The UserCubit must outlive the widget.
#pragma once

#include <string>

#include "data/state/user/user_cubit.h"
#include "toolkit/state_view.h"

namespace pennalo {

class DashboardGreeterWidget : public toolkit::StateView<UserState> {
 public:
  explicit DashboardGreeterWidget(UserCubit& userCubit);
  // Reads the UserCubit from the root view.
  DashboardGreeterWidget();

  // The greeting for `user`.
  static std::string greeting(const PennaloUser& user);
};

}  // namespace pennalo
