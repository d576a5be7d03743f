// DashboardAnimation: a value running between 0 and 1 over a fixed duration
// through an easing curve, ticked by the frame clock of a widget — the
// animation controller of the dashboard's drawer, panel and menu icon.
//
// forward() runs towards 1, reverse() towards 0, each from the current
// value, taking the part of the duration that is left of the way. When the
// widget is not realised (no frame clock yet), the value jumps to its end at
// once, so an unshown screen is never stuck half-way. `onTick` runs after
// every change of the value, inside the error boundary.
//
// The animation belongs to `widget` (usually a member of it): it removes its
// tick callback when destroyed.
#pragma once

#include <gtkmm/widget.h>

#include <chrono>
#include <functional>

#include "toolkit/curves.h"

namespace pennalo {

class DashboardAnimation {
 public:
  DashboardAnimation(Gtk::Widget& widget, std::chrono::milliseconds duration,
                     toolkit::curves::Curve curve, std::function<void()> onTick = {});
  ~DashboardAnimation();
  DashboardAnimation(const DashboardAnimation&) = delete;
  DashboardAnimation& operator=(const DashboardAnimation&) = delete;

  void forward() { runTo(1.0); }
  void reverse() { runTo(0.0); }
  // Jumps to `progress` (0..1) without animating.
  void jumpTo(double progress);

  // The linear progress (0..1) and the curved value.
  double progress() const { return progress_; }
  double value() const { return curve_(progress_); }
  bool isAnimating() const { return tickId_ != 0; }
  // The end the animation runs to (or rests at).
  double target() const { return target_; }

 private:
  void runTo(double target);
  void stopTicking();
  bool on_tick(const Glib::RefPtr<Gdk::FrameClock>& clock);

  Gtk::Widget& widget_;
  double durationUs_;
  toolkit::curves::Curve curve_;
  std::function<void()> onTick_;
  double progress_ = 0.0;
  double target_ = 0.0;
  double startProgress_ = 0.0;
  gint64 startTime_ = -1;
  guint tickId_ = 0;
};

}  // namespace pennalo
