// PennaloIconWidgetController: how a screen drives the mascot's form
// reactions. An observable object: every operation changes its fields and
// then notifies all listeners once, synchronously, in the order they were
// added (waitUntilLoadingStopped notifies nobody).
//
// The controller belongs to the screen that created it; mascot views only
// listen to it and stop listening when they go away (or when it is gone).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace pennalo {

class PennaloIconWidgetController {
 public:
  using Listener = std::function<void()>;
  using ListenerId = std::size_t;

  PennaloIconWidgetController() = default;
  PennaloIconWidgetController(const PennaloIconWidgetController&) = delete;
  PennaloIconWidgetController& operator=(const PennaloIconWidgetController&) = delete;

  bool loading() const { return loading_; }
  double progress() const { return progress_; }
  bool usernameFocused() const { return usernameFocused_; }
  int usernameChars() const { return usernameChars_; }
  bool passwordFocused() const { return passwordFocused_; }
  int passwordChars() const { return passwordChars_; }
  const std::function<void()>& onLoadingStopped() const { return onLoadingStopped_; }

  void focusUsername();
  void writeUsernameChars(int count);
  void focusPassword();
  void writePasswordChars(int count);
  void submit();
  void setLoading(bool value);
  // Stores `callback` as onLoadingStopped; when not loading, also calls it
  // at once. The mascot calls the stored callback each time it comes to
  // rest ("Chill").
  void waitUntilLoadingStopped(std::function<void()> callback);

  ListenerId addListener(Listener listener);
  // Expires when the controller is destroyed, so a view that outlives it
  // (a screen's members go before its child widgets) does not touch it.
  std::weak_ptr<const bool> lifetime() const { return alive_; }
  void removeListener(ListenerId id);
  std::size_t listenerCount() const { return listeners_.size(); }

 private:
  void notifyListeners();

  bool loading_ = false;
  double progress_ = 0;
  bool usernameFocused_ = false;
  int usernameChars_ = 0;
  bool passwordFocused_ = false;
  int passwordChars_ = 0;
  std::function<void()> onLoadingStopped_;

  struct Entry {
    ListenerId id;
    Listener listener;
  };
  std::vector<Entry> listeners_;
  ListenerId nextId_ = 1;
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace pennalo
