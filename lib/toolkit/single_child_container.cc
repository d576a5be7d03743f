/*
 * Holds at most one child widget and has no GDK window of its own, so it passes size requests and
 * the whole allocation straight to that child. setChild goes through the container's add and
 * remove, which land in on_add and on_remove; those keep child_ and the parent link in step and
 * queue a resize. The size queries report 0 × 0 when there is no child or the child is hidden.
 * forall_vfunc is how GTK reaches the child for drawing, mapping and destruction.
 */
#include "toolkit/single_child_container.h"

namespace pennalo::toolkit {

SingleChildContainer::SingleChildContainer() {
  // With no window of its own, the widget draws into and gets events through its parent's window.
  set_has_window(false);
  set_redraw_on_allocate(false);
}

SingleChildContainer::~SingleChildContainer() {
  // Unparents directly instead of going through remove, so no resize is queued on a container that
  // is being destroyed.
  if (child_) child_->unparent();
  child_ = nullptr;
}

void SingleChildContainer::setChild(Gtk::Widget* child) {
  // Passing the current child again does nothing, and nullptr only removes the current child.
  if (child_ == child) return;
  if (child_) remove(*child_);
  if (child) add(*child);
}

void SingleChildContainer::forall_vfunc(gboolean, GtkCallback callback, gpointer callbackData) {
  if (child_) callback(child_->gobj(), callbackData);
}

void SingleChildContainer::on_add(Gtk::Widget* widget) {
  // Adding while a child is present replaces it: the old child is removed and unparented first.
  if (child_) remove(*child_);
  child_ = widget;
  child_->set_parent(*this);
  queue_resize();
}

void SingleChildContainer::on_remove(Gtk::Widget* widget) {
  if (!widget || widget != child_) return;
  // Read before unparenting: a hidden child never took space, so its removal needs no new layout.
  bool wasVisible = widget->get_visible();
  child_ = nullptr;
  widget->unparent();
  if (wasVisible) queue_resize();
}

GType SingleChildContainer::child_type_vfunc() const {
  // G_TYPE_NONE reports the container as full once it has a child.
  return child_ ? G_TYPE_NONE : Gtk::Widget::get_type();
}

Gtk::SizeRequestMode SingleChildContainer::get_request_mode_vfunc() const {
  return child_ ? child_->get_request_mode() : Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void SingleChildContainer::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  // A hidden child takes no space, so minimum and natural stay 0.
  if (child_ && child_->get_visible()) child_->get_preferred_width(minimum, natural);
}

void SingleChildContainer::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (child_ && child_->get_visible()) child_->get_preferred_height(minimum, natural);
}

void SingleChildContainer::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                                int& natural) const {
  minimum = natural = 0;
  if (child_ && child_->get_visible())
    child_->get_preferred_height_for_width(width, minimum, natural);
}

void SingleChildContainer::get_preferred_width_for_height_vfunc(int height, int& minimum,
                                                                int& natural) const {
  minimum = natural = 0;
  if (child_ && child_->get_visible())
    child_->get_preferred_width_for_height(height, minimum, natural);
}

void SingleChildContainer::on_size_allocate(Gtk::Allocation& allocation) {
  // Recorded first, so get_allocation is correct even when there is no visible child to receive
  // it.
  set_allocation(allocation);
  if (child_ && child_->get_visible()) child_->size_allocate(allocation);
}

}  // namespace pennalo::toolkit
