// The places where later features plug their views into the dashboard
// panel. Each builder returns a managed widget (or nullptr for nothing) and
// runs whenever the panel lays itself out anew (a change between the narrow
// and the wide layout), so the views it builds must follow their holders
// themselves. An empty builder leaves its place empty.
#pragma once

#include <functional>

namespace Gtk {
class Widget;
}

namespace pennalo {

struct DashboardSlots {
  using Builder = std::function<Gtk::Widget*()>;

  // First in the panel, above the header: the listener that shows the
  // server's messages (ServerMessageListenerWidget).
  Builder serverMessageListener;
  // The substitution card (DashboardVertretungsplanWidget): above the
  // homework card on a narrow window, to its left (equal shares) on a wide
  // one.
  Builder vertretungsplanCard;
  // Last in the panel: the Moodle course card (DashboardMoodleCoursesWidget).
  Builder moodleCoursesCard;
  // The content of the header's 54 × 54 avatar circle while the account is
  // not offline (the Moodle avatar, following MoodleAvatarCubit). Empty: the
  // account-circle icon. Rebuilt on every UserCubit state.
  Builder moodleAvatar;
};

}  // namespace pennalo
