// AnimatedSize: a wrapper that follows its child's size smoothly. When the
// child's natural size changes (a state view rebuilt it, text grew), the
// wrapper's own size moves from the old to the new one over `duration` with
// `curve`; the child is laid out at its full size, centred, and clipped to
// the wrapper meanwhile. The first size is taken at once.
#pragma once

#include <glib.h>

#include <chrono>

#include "toolkit/curves.h"
#include "toolkit/single_child_container.h"

namespace pennalo::toolkit {

class AnimatedSize : public SingleChildContainer {
 public:
  explicit AnimatedSize(std::chrono::milliseconds duration,
                        curves::Curve curve = curves::easeInOutCubic, Gtk::Widget* child = nullptr);
  ~AnimatedSize() override;

  // True while a size change is being animated.
  bool isAnimating() const;

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  // One animated dimension.
  struct Dimension {
    bool known = false;
    double from = 0, to = 0;
    gint64 start = 0;
  };
  double value(const Dimension& d) const;
  void retarget(Dimension& d, int target) const;
  void ensureTicking() const;
  bool on_tick(const Glib::RefPtr<Gdk::FrameClock>& clock);

  gint64 durationUs_;
  curves::Curve curve_;
  mutable Dimension width_, height_;
  mutable guint tickId_ = 0;
};

}  // namespace pennalo::toolkit
