/*
 * Queues snack bar messages and shows them one at a time in a revealer that slides up from the
 * bottom. showSnackBar appends to queue_ and calls showNext only when nothing is showing; showNext
 * reveals the front item and arms a timer. When the timer fires or a downward swipe passes the
 * threshold, hideCurrent starts the slide-out. on_reveal_changed runs once the revealer reports
 * its child hidden, then shows the next item or hides the host when the queue is empty. showing_
 * stays true through the slide-out, so items queued during it wait their turn.
 */
#include "toolkit/snack_bar.h"

#include <atkmm/object.h>
#include <glibmm/main.h>

#include "toolkit/error_boundary.h"
#include "toolkit/root_view.h"

namespace pennalo::toolkit {

namespace {

constexpr unsigned kSlideMs = 200;
// How far a snack bar has to be dragged down to be dismissed.
constexpr double kSwipeDistance = 16;

}  // namespace

SnackBarHost::SnackBarHost() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  set_valign(Gtk::ALIGN_END);
  set_halign(Gtk::ALIGN_FILL);
  // A show_all on an ancestor leaves the host hidden; only showNext shows it.
  set_no_show_all(true);

  revealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  revealer_.set_transition_duration(kSlideMs);
  revealer_.property_child_revealed().signal_changed().connect(
      sigc::mem_fun(*this, &SnackBarHost::on_reveal_changed));

  bar_.get_style_context()->add_class("snack-bar");
  // The event box delivers these events only when asked, and the drag gesture needs presses,
  // releases and motion.
  bar_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  label_.set_line_wrap(true);
  label_.set_xalign(0);
  label_.get_style_context()->add_class("snack-bar-text");
  // GtkEventBox ignores CSS padding; the spacing comes from margins.
  content_.set_margin_start(16);
  content_.set_margin_end(16);
  content_.set_margin_top(14);
  content_.set_margin_bottom(14);
  content_.pack_start(label_, Gtk::PACK_EXPAND_WIDGET);
  bar_.add(content_);
  content_.show();
  revealer_.add(bar_);
  pack_start(revealer_, Gtk::PACK_SHRINK);
  label_.show();
  bar_.show();
  revealer_.show();

  // Kept in swipe_ because the gesture lives only as long as a reference to it is held.
  swipe_ = Gtk::GestureDrag::create(bar_);
  swipe_->signal_drag_end().connect(sigc::mem_fun(*this, &SnackBarHost::on_drag_end));

  if (auto accessible = bar_.get_accessible()) accessible->set_role(Atk::ROLE_NOTIFICATION);
}

// Disconnecting the timeout keeps it from calling on_timeout on a destroyed host.
SnackBarHost::~SnackBarHost() { timer_.disconnect(); }

void SnackBarHost::showSnackBar(const std::string& text, std::chrono::milliseconds duration) {
  queue_.push_back(Item{text, duration});
  if (!showing_) showNext();
}

void SnackBarHost::showNext() {
  if (queue_.empty()) {
    showing_ = false;
    hide();
    return;
  }
  // Copied before popping, because pop_front destroys the front element.
  Item item = queue_.front();
  queue_.pop_front();
  showing_ = true;
  label_.set_text(item.text);
  if (auto accessible = bar_.get_accessible()) accessible->set_name(item.text);
  Gtk::Box::show();
  revealer_.set_reveal_child(true);
  // Drops any earlier timer, so only the current item's duration counts; a 4000 ms duration
  // becomes a 4000 ms timeout.
  timer_.disconnect();
  timer_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &SnackBarHost::on_timeout),
                                          unsigned(item.duration.count()));
}

void SnackBarHost::hideCurrent() {
  timer_.disconnect();
  // Returns when nothing is shown or the bar is already sliding out, so a swipe after the timeout
  // does not start a second hide.
  if (!showing_ || !revealer_.get_reveal_child()) return;
  // The revealer reports the end of its transition (at once when it does
  // not animate); the next snack bar follows from on_reveal_changed.
  revealer_.set_reveal_child(false);
}

bool SnackBarHost::on_timeout() {
  hideCurrent();
  // Returning false removes the timeout source after its single call.
  return false;
}

void SnackBarHost::on_reveal_changed() {
  // Acts only at the end of a hide transition, when both the target and the revealed state are
  // false. At the end of a show transition both are true.
  if (!revealer_.get_child_revealed() && !revealer_.get_reveal_child() && showing_) showNext();
}

std::string SnackBarHost::currentText() const {
  // Empty during the slide-out, even though label_ still holds the text.
  return showing_ && revealer_.get_reveal_child() ? std::string(label_.get_text()) : "";
}

void SnackBarHost::on_drag_end(double, double y) {
  // y is the offset from where the drag started, positive downward. A 17-pixel drag down dismisses
  // the bar; a drag upward or one of 16 pixels or less does not.
  if (y > kSwipeDistance) hideCurrent();
}

void showSnackBar(const std::string& text, std::chrono::milliseconds duration) {
  navigator().snackBars().showSnackBar(text, duration);
}

}  // namespace pennalo::toolkit
