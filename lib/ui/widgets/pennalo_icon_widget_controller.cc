/*
 * Plain fields behind a listener list: each state-changing operation writes its fields and then
 * runs notifyListeners, which calls every listener still registered at that moment;
 * waitUntilLoadingStopped only stores a callback and may call it at once.
 */
#include "ui/widgets/pennalo_icon_widget_controller.h"

#include <algorithm>

namespace pennalo {

// Focus is exclusive: focusing one field clears the other field's flag.
void PennaloIconWidgetController::focusUsername() {
  usernameFocused_ = true;
  passwordFocused_ = false;
  notifyListeners();
}

void PennaloIconWidgetController::writeUsernameChars(int count) {
  usernameChars_ = count;
  notifyListeners();
}

void PennaloIconWidgetController::focusPassword() {
  passwordFocused_ = true;
  usernameFocused_ = false;
  notifyListeners();
}

void PennaloIconWidgetController::writePasswordChars(int count) {
  passwordChars_ = count;
  notifyListeners();
}

// Submitting drops both focus flags and turns loading on in a single notification.
void PennaloIconWidgetController::submit() {
  passwordFocused_ = false;
  usernameFocused_ = false;
  loading_ = true;
  notifyListeners();
}

void PennaloIconWidgetController::setLoading(bool value) {
  loading_ = value;
  notifyListeners();
}

void PennaloIconWidgetController::waitUntilLoadingStopped(std::function<void()> callback) {
  onLoadingStopped_ = std::move(callback);
  // The call goes through a copy, so it runs to the end even if the callback replaces the stored
  // one.
  if (!loading_ && onLoadingStopped_) {
    auto call = onLoadingStopped_;
    call();
  }
}

PennaloIconWidgetController::ListenerId PennaloIconWidgetController::addListener(
    Listener listener) {
  // Ids start at 1 and only grow, so a removed id is never handed out again and removing an
  // unknown id changes nothing.
  listeners_.push_back({nextId_, std::move(listener)});
  return nextId_++;
}

void PennaloIconWidgetController::removeListener(ListenerId id) {
  std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
}

void PennaloIconWidgetController::notifyListeners() {
  // A listener may remove itself (or others) while being notified; work on
  // a copy and skip the ones removed meanwhile.
  auto snapshot = listeners_;
  for (const Entry& entry : snapshot) {
    bool stillThere = std::any_of(listeners_.begin(), listeners_.end(),
                                  [&](const Entry& e) { return e.id == entry.id; });
    if (stillThere) entry.listener();
  }
}

}  // namespace pennalo
