/*
 * Binds a mascot view's values and its controller to six inputs of the asset's "Master" state
 * machine: _onInit finds the inputs and attaches the machine's controller to the artboard, after
 * which each controller notification runs _animate and each rebuild of the view runs
 * didUpdateWidget. Until _onInit succeeds, isReady is false and neither of those sets any input.
 * Listening to the view's controller is tracked by a listener id plus a weak lifetime, so it can
 * be stopped even after the controller is gone.
 */
#include "ui/widgets/pennalo_icon_widget_state.h"

namespace pennalo {

namespace {

// Finds an input by name and kind and throws an AnimationFormatError naming the missing kind, so
// callers never get a null input.
template <class T>
T* requireInput(animation::StateMachineController& controller, const char* name) {
  T* input = controller.findInput<T>(name);
  if (!input)
    throw animation::AnimationFormatError(
        std::string("the mascot's state machine has no ") +
        (std::is_same_v<T, animation::SMIBool> ? "boolean" : "number") + " input \"" + name + "\"");
  return input;
}

}  // namespace

PennaloIconWidgetState::PennaloIconWidgetState(PennaloIconWidgetValues widget) : widget_(widget) {}

PennaloIconWidgetState::~PennaloIconWidgetState() { dispose(); }

void PennaloIconWidgetState::_onInit(animation::Artboard& artboard) {
  auto controller = animation::StateMachineController::fromArtboard(
      artboard, kStateMachine, [this](const std::string& machine, const std::string& state) {
        _onStateChange(machine, state);
      });
  if (!controller)
    throw animation::AnimationFormatError("the mascot asset has no state machine \"Master\"");

  // Look every input up before attaching, so a faulty asset changes nothing.
  auto* progress = requireInput<animation::SMINumber>(*controller, "Progress");
  auto* loading = requireInput<animation::SMIBool>(*controller, "Loading Animation");
  auto* writeUsername = requireInput<animation::SMIBool>(*controller, "Write Username");
  auto* usernameChars = requireInput<animation::SMINumber>(*controller, "Username chars");
  auto* writePassword = requireInput<animation::SMIBool>(*controller, "Write Password");
  auto* passwordChars = requireInput<animation::SMINumber>(*controller, "Password chars");

  _stateController = &artboard.addController(std::move(controller));
  _progress = progress;
  _loading = loading;
  _writeUsername = writeUsername;
  _usernameChars = usernameChars;
  _writePassword = writePassword;
  _passwordChars = passwordChars;

  // The listener check keeps a second listener from being added for the same view.
  if (widget_.controller && !listener_) listenTo(widget_.controller);
  // The view's initial progress is not applied; only its loading flag.
  if (widget_.loading) _loading->setValue(true);
}

void PennaloIconWidgetState::_animate() {
  // Before the asset is loaded there is nothing to set, and without a controller there are no
  // values to read.
  if (!isReady() || !widget_.controller) return;
  const PennaloIconWidgetController& c = *widget_.controller;
  _writeUsername->setValue(c.usernameFocused());
  _writePassword->setValue(c.passwordFocused());
  _usernameChars->setValue(double(c.usernameChars()));
  _passwordChars->setValue(double(c.passwordChars()));
  _loading->setValue(c.loading());
  _progress->setValue(c.progress());
}

void PennaloIconWidgetState::_onStateChange(const std::string& machineName,
                                            const std::string& stateName) {
  // Only reaching the rest state of "Master" counts; other machines and other states are ignored.
  if (machineName != kStateMachine || stateName != kRestState) return;
  if (!widget_.controller) return;
  // A copy: the callback may replace itself.
  auto callback = widget_.controller->onLoadingStopped();
  if (callback) callback();
}

void PennaloIconWidgetState::didUpdateWidget(PennaloIconWidgetValues widget) {
  PennaloIconWidgetValues old = widget_;
  if (old.controller != widget.controller) {
    stopListening(old.controller);
    // While not ready, listening is left to _onInit, which starts it from widget_.
    if (isReady() && widget.controller) listenTo(widget.controller);
  }
  widget_ = widget;
  if (!isReady()) return;
  if (widget.progress != old.progress && widget.progress) {
    _progress->setValue(*widget.progress);
    return;
  }
  if (widget.loading != old.loading) _loading->setValue(widget.loading);
}

void PennaloIconWidgetState::dispose() { stopListening(widget_.controller); }

void PennaloIconWidgetState::listenTo(PennaloIconWidgetController* controller) {
  listener_ = controller->addListener([this] { _animate(); });
  controllerLifetime_ = controller->lifetime();
}

void PennaloIconWidgetState::stopListening(PennaloIconWidgetController* controller) {
  // An expired lifetime means the controller is destroyed, so its list is not touched; the id and
  // lifetime are cleared either way, so a second call does nothing.
  if (listener_ && controller && !controllerLifetime_.expired())
    controller->removeListener(*listener_);
  listener_.reset();
  controllerLifetime_.reset();
}

}  // namespace pennalo
