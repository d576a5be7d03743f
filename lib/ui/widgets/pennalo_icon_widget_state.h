// The mascot view's state: the link between a PennaloIconWidget's values
// (and its controller) and the animation's state machine "Master". Free of
// GTK, so its rules are tested without a display; PennaloIconWidget owns one
// and feeds it the widget's life cycle.
//
// (In the app's naming this is the view's private state class; C++ reserves
// names that start with an underscore and a capital letter, so the class
// drops the underscore. Its members keep their names.)
#pragma once

#include <optional>
#include <string>

#include "platform/animation/state_machine.h"
#include "ui/widgets/pennalo_icon_widget_controller.h"

namespace pennalo {

// The configuration of a mascot view (PennaloIconWidget's fields).
struct PennaloIconWidgetValues {
  PennaloIconWidgetController* controller = nullptr;
  bool loading = false;
  std::optional<double> progress;
};

class PennaloIconWidgetState {
 public:
  static constexpr const char* kStateMachine = "Master";
  static constexpr const char* kRestState = "Chill";

  explicit PennaloIconWidgetState(PennaloIconWidgetValues widget);
  ~PennaloIconWidgetState();  // the removal
  PennaloIconWidgetState(const PennaloIconWidgetState&) = delete;
  PennaloIconWidgetState& operator=(const PennaloIconWidgetState&) = delete;

  const PennaloIconWidgetValues& widget() const { return widget_; }
  bool isReady() const { return _stateController != nullptr; }

  // When the asset is loaded: creates the controller of "Master" on the
  // artboard, looks up the six inputs, listens to the view's controller and
  // starts the loading animation if the view is loading. Throws
  // animation::AnimationFormatError when the machine or an input (of its
  // kind) is missing.
  void _onInit(animation::Artboard& artboard);
  // The controller's listener: sets all six inputs, in a fixed order.
  void _animate();
  // The state machine's state-change callback.
  void _onStateChange(const std::string& machineName, const std::string& stateName);
  // The view was rebuilt with new values.
  void didUpdateWidget(PennaloIconWidgetValues widget);
  // Stops listening to the controller (also done by the destructor).
  void dispose();

  animation::StateMachineController* _stateController = nullptr;
  animation::SMINumber* _progress = nullptr;
  animation::SMIBool* _loading = nullptr;
  animation::SMIBool* _writeUsername = nullptr;
  animation::SMINumber* _usernameChars = nullptr;
  animation::SMIBool* _writePassword = nullptr;
  animation::SMINumber* _passwordChars = nullptr;

 private:
  PennaloIconWidgetValues widget_;
  std::optional<PennaloIconWidgetController::ListenerId> listener_;
  std::weak_ptr<const bool> controllerLifetime_;
  void listenTo(PennaloIconWidgetController* controller);
  void stopListening(PennaloIconWidgetController* controller);
};

}  // namespace pennalo
