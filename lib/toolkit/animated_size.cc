/*
 * Animates a single-child container's requested size toward its child's natural size. Each size
 * query asks the child for its natural size and passes it to retarget, which starts a new
 * animation from the current interpolated value. The query then reports value() as both minimum
 * and natural. A tick callback, installed on demand by ensureTicking, queues a resize every frame
 * until neither dimension is still moving. Allocation gives the child at least its own needed
 * size, centred, and drawing clips it to the wrapper.
 */
#include "toolkit/animated_size.h"

#include <algorithm>
#include <cmath>

namespace pennalo::toolkit {

// The duration is stored in microseconds so it can be compared directly with differences of
// g_get_monotonic_time, which value() and isAnimating take.
AnimatedSize::AnimatedSize(std::chrono::milliseconds duration, curves::Curve curve,
                           Gtk::Widget* child)
    : durationUs_(std::chrono::duration_cast<std::chrono::microseconds>(duration).count()),
      curve_(std::move(curve)) {
  if (child) setChild(child);
}

AnimatedSize::~AnimatedSize() {
  // A destroyed widget (gobj() gone) has dropped its tick callbacks already.
  if (tickId_ && gobj()) remove_tick_callback(tickId_);
}

double AnimatedSize::value(const Dimension& d) const {
  // A dimension that was never queried reports 0. A zero or negative duration jumps straight to
  // the target.
  if (!d.known) return 0;
  if (durationUs_ <= 0) return d.to;
  // Example: a 200 ms duration is 200000 µs, so 50000 µs after start t is 0.25. From 100 to 200
  // with easeInOutCubic this gives 100 + 100·0.0625 = 106.25.
  double t = double(g_get_monotonic_time() - d.start) / double(durationUs_);
  if (t >= 1) return d.to;
  return d.from + (d.to - d.from) * curve_(std::clamp(t, 0.0, 1.0));
}

void AnimatedSize::retarget(Dimension& d, int target) const {
  if (!d.known) {
    // The first target is taken without animation: from equals to, so isAnimating stays false for
    // this dimension.
    d = Dimension{true, double(target), double(target), 0};
    return;
  }
  // The target is compared after rounding to the int the size functions report, so repeated
  // queries with an unchanged child size do not restart the clock.
  if (std::lround(d.to) == target) return;
  // Start from wherever the running animation is now, so a change in the
  // middle of an animation continues smoothly.
  d.from = value(d);
  d.to = target;
  d.start = g_get_monotonic_time();
  ensureTicking();
}

bool AnimatedSize::isAnimating() const {
  gint64 now = g_get_monotonic_time();
  auto running = [&](const Dimension& d) {
    return d.known && d.from != d.to && now - d.start < durationUs_;
  };
  return running(width_) || running(height_);
}

void AnimatedSize::ensureTicking() const {
  if (tickId_) return;
  // The size vfuncs are const but must be able to start ticking, so the widget is cast and tickId_
  // is mutable. A nonzero tickId_ stops a second callback from being installed.
  auto* self = const_cast<AnimatedSize*>(this);
  tickId_ = self->add_tick_callback(sigc::mem_fun(*self, &AnimatedSize::on_tick));
}

bool AnimatedSize::on_tick(const Glib::RefPtr<Gdk::FrameClock>&) {
  // Each frame queues a resize so the size vfuncs run again and read the newer interpolated value;
  // the frame that ends the animation still queues one so the final target is requested.
  queue_resize();
  if (isAnimating()) return true;
  // Returning false removes the callback, so the id is cleared to let the next retarget install a
  // fresh one.
  tickId_ = 0;
  return false;
}

Gtk::SizeRequestMode AnimatedSize::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void AnimatedSize::get_preferred_width_vfunc(int& minimum, int& natural) const {
  int childMin = 0, childNat = 0;
  if (child_ && child_->get_visible()) child_->get_preferred_width(childMin, childNat);
  retarget(width_, childNat);
  // Minimum and natural are the same animated width, rounded to whole pixels.
  minimum = natural = int(std::lround(value(width_)));
}

void AnimatedSize::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int width = 0, ignored = 0;
  // Without a given width, the height is measured at the animated natural width. This call also
  // retargets width_.
  get_preferred_width_vfunc(ignored, width);
  get_preferred_height_for_width_vfunc(width, minimum, natural);
}

void AnimatedSize::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                        int& natural) const {
  int childMin = 0, childNat = 0;
  if (child_ && child_->get_visible()) {
    int minWidth = 0, natWidth = 0;
    child_->get_preferred_width(minWidth, natWidth);
    // The child is measured at no less than its minimum width, the same width on_size_allocate
    // gives it.
    child_->get_preferred_height_for_width(std::max(width, minWidth), childMin, childNat);
  }
  retarget(height_, childNat);
  minimum = natural = int(std::lround(value(height_)));
}

void AnimatedSize::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (child_ && child_->get_visible()) {
    int minWidth = 0, natWidth = 0, minHeight = 0, natHeight = 0;
    child_->get_preferred_width(minWidth, natWidth);
    // The child may be larger than the allocation while the wrapper is still smaller than it. For
    // example, an allocation width of 100 and a child minimum of 140 give an x offset of −20, and
    // the overflow is clipped.
    int width = std::max(allocation.get_width(), minWidth);
    child_->get_preferred_height_for_width(width, minHeight, natHeight);
    int height = std::max(allocation.get_height(), natHeight);
    Gtk::Allocation inner(allocation.get_x() + (allocation.get_width() - width) / 2,
                          allocation.get_y() + (allocation.get_height() - height) / 2, width,
                          height);
    child_->size_allocate(inner);
  }
  // The clip is the wrapper's own allocation, so a larger child does not widen the area the widget
  // draws into.
  set_clip(allocation);
}

bool AnimatedSize::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Cairo coordinates here are widget-relative, so the clip rectangle starts at 0,0.
  cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
  cr->clip();
  return SingleChildContainer::on_draw(cr);
}

}  // namespace pennalo::toolkit
