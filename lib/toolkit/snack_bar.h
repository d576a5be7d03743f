// Snack bars: short messages at the bottom of the window, in the theme's
// snack-bar colours (style class "snack-bar"). One is shown at a time; a
// snack bar shown while another is visible waits until that one has gone.
// Each stays for its duration; it can be swiped down to dismiss it early.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

#include <chrono>
#include <deque>
#include <string>

namespace pennalo::toolkit {

inline constexpr std::chrono::milliseconds kSnackBarDuration{4000};

class SnackBarHost : public Gtk::Box {
 public:
  SnackBarHost();
  ~SnackBarHost() override;

  void showSnackBar(const std::string& text,
                    std::chrono::milliseconds duration = kSnackBarDuration);
  // Hides the visible snack bar now; the next queued one follows.
  void hideCurrent();
  // The text of the visible snack bar, or "" when none is shown.
  std::string currentText() const;
  std::size_t queued() const { return queue_.size(); }

 private:
  struct Item {
    std::string text;
    std::chrono::milliseconds duration;
  };
  void showNext();
  void on_drag_end(double x, double y);
  void on_reveal_changed();
  bool on_timeout();

  Gtk::Revealer revealer_;
  Gtk::EventBox bar_;
  Gtk::Box content_;
  Gtk::Label label_;
  Glib::RefPtr<Gtk::GestureDrag> swipe_;
  std::deque<Item> queue_;
  bool showing_ = false;
  sigc::connection timer_;
};

// Shows a snack bar on the root view's navigator.
void showSnackBar(const std::string& text, std::chrono::milliseconds duration = kSnackBarDuration);

}  // namespace pennalo::toolkit
