/*
 * An invisible box that waits for its first mapping, then one idle turn, and only then shows the
 * server message alert and starts the notification check. The shared Opening flag makes this
 * happen at most once across all listeners built by one serverMessageListenerSlot.
 */
#include "ui/widgets/server_message_listener_widget.h"

#include <glibmm/main.h>

#include "async/task.h"
#include "data/state/server_message/server_message_cubit.h"
#include "data/state/user/user_cubit.h"
#include "helper/notification_handler.h"
#include "toolkit/dialogs.h"
#include "toolkit/error_boundary.h"
#include "toolkit/root_view.h"

namespace pennalo {

ServerMessageListenerWidget::ServerMessageListenerWidget(ServerMessageCubit& serverMessageCubit,
                                                         UserCubit& userCubit,
                                                         std::shared_ptr<Opening> opening)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      serverMessageCubit_(serverMessageCubit),
      userCubit_(userCubit),
      opening_(std::move(opening)) {
  // No space of its own.
  set_size_request(0, 0);
  // Shown so that it can be mapped at all; only the map signal starts the flow.
  show();
  // The first frame: the view is on screen, then one idle turn later.
  mapped_ = signal_map().connect([this] {
    // Disconnected at once, so a later remap does not queue another idle call.
    mapped_.disconnect();
    // track_obj drops the idle call if this widget is destroyed before it runs.
    Glib::signal_idle().connect_once(
        sigc::track_obj(toolkit::guarded([this] { afterFirstFrame(); }), *this));
  });
}

ServerMessageListenerWidget::ServerMessageListenerWidget(std::shared_ptr<Opening> opening)
    : ServerMessageListenerWidget(toolkit::read<ServerMessageCubit>(), toolkit::read<UserCubit>(),
                                  std::move(opening)) {}

void ServerMessageListenerWidget::afterFirstFrame() {
  if (opening_->ran) return;
  // Set before acting, so a listener of the same opening that reaches its frame later returns at
  // the check above.
  opening_->ran = true;

  const auto& message = serverMessageCubit_.state();
  if (message->is<ServerMessage>() && !message->as<ServerMessage>().message.empty()) {
    toolkit::showAlert(
        "Servernachricht", message->as<ServerMessage>().message,
        {toolkit::DialogAction{"Ok", [](toolkit::DialogHandle& dialog) { dialog.close(); }}});
  }
  const auto& user = userCubit_.state();
  if (user->is<UserLoggedIn>() && user->as<UserLoggedIn>().askForNotificationPermission)
    async::startWithoutWaiting(NotificationHandler::checkIfNotificationAllowed());
}

std::function<Gtk::Widget*()> serverMessageListenerSlot() {
  // Created once per call and captured by the builder, so every listener it makes shares this one
  // flag.
  auto opening = std::make_shared<ServerMessageListenerWidget::Opening>();
  return [opening]() -> Gtk::Widget* {
    return Gtk::make_managed<ServerMessageListenerWidget>(opening);
  };
}

}  // namespace pennalo
