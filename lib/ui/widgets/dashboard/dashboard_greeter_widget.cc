/*
 * Greets the signed-in user by first name. A StateView over UserState builds a left-aligned,
 * word-wrapping label from each UserLoggedIn state.
 */
#include "ui/widgets/dashboard/dashboard_greeter_widget.h"

#include <gtkmm/label.h>

#include "toolkit/root_view.h"

namespace pennalo {

std::string DashboardGreeterWidget::greeting(const PennaloUser& user) {
  // A user whose first name is "Anna" gets "Hallo Anna,\nschön Dich wieder zu sehen 😊".
  return "Hallo " + user.firstName() + ",\nschön Dich wieder zu sehen 😊";
}

DashboardGreeterWidget::DashboardGreeterWidget()
    : DashboardGreeterWidget(toolkit::read<UserCubit>()) {}

DashboardGreeterWidget::DashboardGreeterWidget(UserCubit& userCubit)
    : StateView<UserState>(
          userCubit, [](const toolkit::StatePtr<UserState>& state) -> Gtk::Widget* {
            // Any other state yields null, so no label is built.
            if (!state->is<UserLoggedIn>()) return nullptr;
            auto* label = Gtk::make_managed<Gtk::Label>(greeting(state->as<UserLoggedIn>().user));
            label->get_style_context()->add_class("label-large");
            label->get_style_context()->add_class("font-inter-medium");
            label->set_xalign(0);
            label->set_line_wrap(true);
            label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
            return label;
          }) {}

}  // namespace pennalo
