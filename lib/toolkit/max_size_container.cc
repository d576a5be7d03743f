/*
 * Centres one child and gives it the narrower of a fixed maximum and a share of the offered width,
 * but never less than the child's minimum width; measuring and allocation use the same limit so
 * the measured height matches the given width.
 */
#include "toolkit/max_size_container.h"

#include <algorithm>

namespace pennalo::toolkit {

MaxSizeContainer::MaxSizeContainer(std::optional<int> maxWidth, Gtk::Widget* child)
    : maxWidth_(maxWidth) {
  set_hexpand(true);
  setChild(child);
}

void MaxSizeContainer::setMaxWidth(std::optional<int> maxWidth) {
  maxWidth_ = maxWidth;
  queue_resize();
}

void MaxSizeContainer::setWidthFactor(std::optional<double> factor) {
  widthFactor_ = factor;
  queue_resize();
}

// For example, width 800 with maximum 600 and factor 0.5 gives min(800, 600) = 600, then min(600,
// 400) = 400.
int MaxSizeContainer::limit(int width) const {
  int limited = maxWidth_ ? std::min(width, *maxWidth_) : width;
  if (widthFactor_) limited = std::min(limited, static_cast<int>(width * *widthFactor_));
  return limited;
}

void MaxSizeContainer::get_preferred_width_vfunc(int& minimum, int& natural) const {
  SingleChildContainer::get_preferred_width_vfunc(minimum, natural);
  natural = std::max(minimum, limit(natural));
}

void MaxSizeContainer::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                            int& natural) const {
  // An absent or hidden child asks for no height.
  minimum = natural = 0;
  if (!child_ || !child_->get_visible()) return;
  int childMin = 0, childNat = 0;
  child_->get_preferred_width(childMin, childNat);
  // The height is asked for the width the child will actually get, so wrapping content is measured
  // at its final width.
  child_->get_preferred_height_for_width(std::max(childMin, limit(width)), minimum, natural);
}

void MaxSizeContainer::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (!child_ || !child_->get_visible()) return;
  int childMin = 0, childNat = 0;
  child_->get_preferred_width(childMin, childNat);
  int width = std::max(childMin, limit(allocation.get_width()));
  // With 800 pixels and a child width of 400 the child starts 200 pixels in; a child minimum wider
  // than the allocation gets offset 0 and overflows to the right.
  Gtk::Allocation inner(allocation.get_x() + std::max(0, (allocation.get_width() - width) / 2),
                        allocation.get_y(), width, allocation.get_height());
  child_->size_allocate(inner);
}

}  // namespace pennalo::toolkit
