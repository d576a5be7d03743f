// Modal dialogs above the pages of a navigator.
//
// A dialog is a card in the theme's dialog colour on a darkened barrier that
// covers the window and takes all input while the dialog is open. With
// `barrierDismissible` a tap on the barrier (outside the card) or Escape
// closes it; without, only the dialog's own actions (or Navigator::pop) do.
// The content may follow a holder (put a StateView in it); with
// `resizeDuration` set, the card follows the content's size smoothly.
//
// A dialog takes the keyboard focus at its first control once it is shown
// (until then no control has it, so a repeated Enter cannot press the
// button that opened it again), keeps Tab inside itself, and gives the
// focus back to the control that had it when it closes.
//
// Content and actions are built by the toolkit with the dialog's handle, so
// an action can close its own dialog. All widgets are managed by the dialog
// and destroyed when it has closed.
#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/revealer.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "async/completer.h"
#include "async/task.h"
#include "toolkit/curves.h"
#include "toolkit/focus.h"

namespace pennalo::toolkit {

class Navigator;
struct DialogSpec;

class DialogHandle : public std::enable_shared_from_this<DialogHandle> {
 public:
  // Closes the dialog (idempotent). onClosed and closed() follow from the
  // loop.
  void close();
  bool isOpen() const { return open_; }
  bool barrierDismissible() const { return barrierDismissible_; }
  // Completes once the dialog has closed, however it was closed.
  async::Task<void> closed();
  // The card (for tests and screenshots); null after closing.
  Gtk::Widget* card() const { return card_; }

 private:
  friend std::shared_ptr<DialogHandle> showDialog(Navigator&, DialogSpec);
  DialogHandle() = default;

  bool open_ = true;
  bool barrierDismissible_ = true;
  Navigator* navigator_ = nullptr;
  Gtk::Revealer* layer_ = nullptr;
  Gtk::EventBox* barrier_ = nullptr;
  Gtk::Widget* card_ = nullptr;
  WidgetRef previousFocus_;
  std::function<void()> onClosed_;
  async::Completer<void> closedCompleter_;
};

struct DialogAction {
  enum class Kind { text, raised };
  std::string label;
  // Runs with the dialog's handle; call handle.close() to close it.
  std::function<void(DialogHandle&)> onPressed;
  Kind kind = Kind::text;
};

struct DialogSpec {
  // Title in the headline style; empty: no title. Also the dialog's
  // accessible name unless `accessibleName` is given.
  std::string title;
  std::string accessibleName;
  // Builds the content (a managed widget); may be empty.
  std::function<Gtk::Widget*(DialogHandle&)> content;
  // Buttons in one row at the end of the card.
  std::vector<DialogAction> actions;
  bool barrierDismissible = true;
  // Non-zero: the card's size follows the content over this duration.
  std::chrono::milliseconds resizeDuration{0};
  curves::Curve resizeCurve = curves::easeInOutCubic;
  // Runs once after the dialog has closed.
  std::function<void()> onClosed;
};

// Shows a dialog on `navigator`, or on the root view's navigator.
std::shared_ptr<DialogHandle> showDialog(Navigator& navigator, DialogSpec spec);
std::shared_ptr<DialogHandle> showDialog(DialogSpec spec);

// An alert with a title, a text and actions (the common case).
std::shared_ptr<DialogHandle> showAlert(std::string title, std::string text,
                                        std::vector<DialogAction> actions,
                                        bool barrierDismissible = true);

}  // namespace pennalo::toolkit
