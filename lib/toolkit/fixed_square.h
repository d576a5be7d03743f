// FixedSquare<Base>: a widget that asks for exactly `size` × `size` pixels
// whatever it shows or holds (icons, clipped avatars, a mascot frame). Base
// is Gtk::Widget for a drawn widget or a container such as
// SingleChildContainer; its constructor arguments follow the size.
#pragma once

#include <gtkmm/widget.h>

#include <utility>

namespace pennalo::toolkit {

template <class Base = Gtk::Widget>
class FixedSquare : public Base {
 public:
  template <class... Args>
  explicit FixedSquare(int size, Args&&... args) : Base(std::forward<Args>(args)...), size_(size) {}

  int size() const { return size_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
  }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = natural = size_;
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    minimum = natural = size_;
  }
  void get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const override {
    minimum = natural = size_;
  }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    minimum = natural = size_;
  }

 private:
  int size_;
};

}  // namespace pennalo::toolkit
