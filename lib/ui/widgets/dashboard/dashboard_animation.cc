#include "ui/widgets/dashboard/dashboard_animation.h"

#include <gdkmm/frameclock.h>

#include <algorithm>
#include <cmath>

#include "toolkit/error_boundary.h"

namespace pennalo {

DashboardAnimation::DashboardAnimation(Gtk::Widget& widget, std::chrono::milliseconds duration,
                                       toolkit::curves::Curve curve, std::function<void()> onTick)
    : widget_(widget),
      durationUs_(static_cast<double>(std::chrono::microseconds(duration).count())),
      curve_(std::move(curve)),
      onTick_(std::move(onTick)) {}

DashboardAnimation::~DashboardAnimation() { stopTicking(); }

void DashboardAnimation::jumpTo(double progress) {
  stopTicking();
  progress_ = target_ = std::clamp(progress, 0.0, 1.0);
  if (onTick_) toolkit::guard(onTick_);
}

void DashboardAnimation::runTo(double target) {
  target_ = target;
  if (!widget_.get_realized() || durationUs_ <= 0) {
    jumpTo(target);
    return;
  }
  if (progress_ == target_) {
    stopTicking();
    return;
  }
  // Restart from where the value stands; the frame clock's time of the
  // next frame becomes the start.
  startProgress_ = progress_;
  startTime_ = -1;
  if (!tickId_) {
    tickId_ = widget_.add_tick_callback(sigc::mem_fun(*this, &DashboardAnimation::on_tick));
  }
}

void DashboardAnimation::stopTicking() {
  // A managed widget that is being destroyed has lost its GTK object (and
  // with it every tick callback) before its members go.
  if (tickId_ && widget_.gobj()) widget_.remove_tick_callback(tickId_);
  tickId_ = 0;
}

bool DashboardAnimation::on_tick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  gint64 now = clock->get_frame_time();
  if (startTime_ < 0) startTime_ = now;
  // The way left takes its share of the full duration.
  double span = std::abs(target_ - startProgress_) * durationUs_;
  double t = span <= 0 ? 1.0 : std::min(1.0, static_cast<double>(now - startTime_) / span);
  progress_ = startProgress_ + (target_ - startProgress_) * t;
  bool done = t >= 1.0;
  if (done) {
    progress_ = target_;
    tickId_ = 0;
  }
  if (onTick_) toolkit::guard(onTick_);
  return !done;
}

}  // namespace pennalo
