// A container with at most one child and no window of its own; the base of
// the toolkit's layout wrappers. By default it sizes and places the child
// like a plain bin; subclasses change the measuring and the placement.
#pragma once

#include <gtkmm/container.h>

namespace pennalo::toolkit {

class SingleChildContainer : public Gtk::Container {
 public:
  SingleChildContainer();
  ~SingleChildContainer() override;

  // Replaces the child. `child` is normally managed (owned by this
  // container); nullptr removes the current child.
  void setChild(Gtk::Widget* child);
  Gtk::Widget* child() const { return child_; }

 protected:
  void forall_vfunc(gboolean includeInternals, GtkCallback callback,
                    gpointer callbackData) override;
  void on_add(Gtk::Widget* widget) override;
  void on_remove(Gtk::Widget* widget) override;
  GType child_type_vfunc() const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

  Gtk::Widget* child_ = nullptr;
};

}  // namespace pennalo::toolkit
