// ServerMessageListenerWidget: an invisible view at the top of the dashboard
// panel. Once after its first frame in a dashboard opening it shows the
// server's message — when ServerMessageCubit holds a ServerMessage with a
// non-empty text — in an alert "Servernachricht" with one button "Ok"
// (without waiting for it), and, when UserCubit's UserLoggedIn asks for it,
// asks NotificationHandler whether notifications are allowed (they are; it
// does nothing more). Later states do not trigger it again.
//
// "Once per opening": the panel may build its listener anew when it lays
// itself out again (narrow ↔ wide); all listeners of one opening share
// `opening`, and only the first that reaches its frame acts.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>

namespace pennalo {

class ServerMessageCubit;
class UserCubit;

class ServerMessageListenerWidget : public Gtk::Box {
 public:
  // Whether a listener of this dashboard opening has already run.
  struct Opening {
    bool ran = false;
  };

  ServerMessageListenerWidget(ServerMessageCubit& serverMessageCubit, UserCubit& userCubit,
                              std::shared_ptr<Opening> opening);
  // Reads the holders from the root view.
  explicit ServerMessageListenerWidget(std::shared_ptr<Opening> opening);

 private:
  void afterFirstFrame();

  ServerMessageCubit& serverMessageCubit_;
  UserCubit& userCubit_;
  std::shared_ptr<Opening> opening_;
  sigc::connection mapped_;
};

// The dashboard slot of one opening: builds a listener each time the panel
// lays itself out, all sharing one Opening. Call once per dashboard opening.
std::function<Gtk::Widget*()> serverMessageListenerSlot();

}  // namespace pennalo
