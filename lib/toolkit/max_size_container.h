// MaxSizeContainer(maxWidth, child): centres `child` and limits its width to
// `maxWidth`; without `maxWidth` the width is not limited. With a width
// factor, the child gets at most that share of the container's width too. The container
// itself expands horizontally, like a centring wrapper.
#pragma once

#include <optional>

#include "toolkit/single_child_container.h"

namespace pennalo::toolkit {

class MaxSizeContainer : public SingleChildContainer {
 public:
  MaxSizeContainer(std::optional<int> maxWidth, Gtk::Widget* child);

  std::optional<int> maxWidth() const { return maxWidth_; }
  void setMaxWidth(std::optional<int> maxWidth);
  // A share of the container's width (0 < factor ≤ 1) the child may take.
  void setWidthFactor(std::optional<double> factor);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  int limit(int width) const;
  std::optional<int> maxWidth_;
  std::optional<double> widthFactor_;
};

}  // namespace pennalo::toolkit
