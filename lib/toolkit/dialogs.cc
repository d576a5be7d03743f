/*
 * Builds and tears down modal dialogs as layers on a navigator. showDialog assembles a crossfading
 * revealer with a full-window barrier, a centred card, and a column of title, content and actions.
 * It registers the layer with the navigator and grabs input on the barrier. The returned
 * DialogHandle keeps raw pointers to these widgets. close releases the grab, returns focus, fades
 * the layer out and removes it on idle, then completes closed() and posts onClosed. Signal
 * handlers capture only weak handles.
 */
#include "toolkit/dialogs.h"

#include <atkmm/object.h>
#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <sigc++/adaptors/track_obj.h>

#include "async/loop.h"
#include "toolkit/animated_size.h"
#include "toolkit/controls.h"
#include "toolkit/error_boundary.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"

namespace pennalo::toolkit {

namespace {

// The fade lasts this long in milliseconds, both when the dialog opens and when it closes.
constexpr unsigned kFadeMs = 150;

}  // namespace

void DialogHandle::close() {
  // Later calls return here, so releasing the grab, returning focus, removing the layer and
  // running onClosed each happen once.
  if (!open_) return;
  open_ = false;
  if (barrier_) barrier_->remove_modal_grab();
  // The pointers are copied before the members are nulled, so card() reports null at once while
  // the teardown below still reaches the widgets.
  Gtk::Revealer* layer = layer_;
  Navigator* navigator = navigator_;
  card_ = nullptr;
  barrier_ = nullptr;
  layer_ = nullptr;
  if (layer && navigator) {
    navigator->returnFocus(*layer, previousFocus_.get());
    // While it fades out, the layer lets clicks through to the page.
    navigator->set_overlay_pass_through(*layer, true);
    // Fade out, then drop the layer (which destroys the managed content).
    layer->set_reveal_child(false);
    // Tracked by the navigator: nothing runs once it is gone.
    auto removeLayer =
        sigc::track_obj([layer, navigator] { navigator->removeDialogLayer(*layer); }, *navigator);
    // A layer that is shown and mapped is removed only after its fade-out ends. Otherwise there is
    // no fade to wait for, and removal is queued for idle at once.
    if (layer->get_child_revealed() && layer->get_mapped()) {
      layer->property_child_revealed().signal_changed().connect([layer, removeLayer] {
        // Removal waits for idle instead of running inside the property notification of the
        // revealer being removed.
        if (!layer->get_child_revealed()) Glib::signal_idle().connect_once(removeLayer);
      });
    } else {
      Glib::signal_idle().connect_once(removeLayer);
    }
  }
  // Anyone awaiting closed() resumes whether or not an onClosed callback was given.
  closedCompleter_.complete();
  // onClosed is moved into the posted task, so it runs at most once, after close has returned and
  // inside guard.
  if (onClosed_) async::post([callback = std::move(onClosed_)] { guard(callback); });
}

async::Task<void> DialogHandle::closed() {
  // The shared pointer keeps the handle and its completer alive while the coroutine is suspended,
  // even if the caller drops its own reference.
  auto self = shared_from_this();
  co_await self->closedCompleter_.wait();
}

std::shared_ptr<DialogHandle> showDialog(Navigator& navigator, DialogSpec spec) {
  // The handle is created with new because its constructor is private and only this friend
  // function may call it.
  std::shared_ptr<DialogHandle> handle(new DialogHandle());
  handle->navigator_ = &navigator;
  handle->barrierDismissible_ = spec.barrierDismissible;
  handle->onClosed_ = std::move(spec.onClosed);

  auto* layer = Gtk::make_managed<Gtk::Revealer>();
  layer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_CROSSFADE);
  layer->set_transition_duration(kFadeMs);
  layer->set_halign(Gtk::ALIGN_FILL);
  layer->set_valign(Gtk::ALIGN_FILL);

  auto* barrier = Gtk::make_managed<Gtk::EventBox>();
  barrier->get_style_context()->add_class("dialog-barrier");
  barrier->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
  layer->add(*barrier);

  auto* card = Gtk::make_managed<Gtk::EventBox>();
  card->get_style_context()->add_class("dialog-card");
  card->set_halign(Gtk::ALIGN_CENTER);
  card->set_valign(Gtk::ALIGN_CENTER);
  card->set_margin_start(40);
  card->set_margin_end(40);
  card->set_margin_top(24);
  card->set_margin_bottom(24);
  card->add_events(Gdk::BUTTON_PRESS_MASK);
  // Presses on the card must not reach the barrier (that would dismiss).
  card->signal_button_press_event().connect([](GdkEventButton*) { return true; }, false);
  barrier->add(*card);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->get_style_context()->add_class("dialog-content");
  card->add(*column);

  if (!spec.title.empty()) {
    auto* title = Gtk::make_managed<Gtk::Label>(spec.title);
    title->get_style_context()->add_class("dialog-title");
    title->set_line_wrap(true);
    title->set_xalign(0);
    column->pack_start(*title, Gtk::PACK_SHRINK);
  }

  if (spec.content) {
    // buildGuarded runs the builder inside the error boundary. The builder receives the handle
    // that is returned, so content can close its own dialog.
    Gtk::Widget* content = buildGuarded([&]() -> Gtk::Widget* { return spec.content(*handle); });
    if (spec.resizeDuration.count() > 0) {
      // The AnimatedSize takes the content as its child, and the column packs the wrapper instead.
      content = Gtk::make_managed<AnimatedSize>(spec.resizeDuration, spec.resizeCurve, content);
    }
    column->pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
  }

  if (!spec.actions.empty()) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_halign(Gtk::ALIGN_END);
    row->get_style_context()->add_class("dialog-actions");
    for (auto& action : spec.actions) {
      // Action buttons hold only weak handles. A press after the handle is gone does nothing, and
      // the buttons never keep the handle alive.
      std::weak_ptr<DialogHandle> weak = handle;
      auto pressed = [weak, onPressed = action.onPressed] {
        if (auto h = weak.lock(); h && onPressed) onPressed(*h);
      };
      Gtk::Button* button = action.kind == DialogAction::Kind::raised
                                ? raisedButton(action.label, pressed)
                                : textButton(action.label, pressed);
      row->pack_start(*button, Gtk::PACK_SHRINK);
    }
    column->pack_start(*row, Gtk::PACK_SHRINK);
  }

  // The title doubles as the accessible name unless one is given.
  std::string accessibleName = spec.accessibleName.empty() ? spec.title : spec.accessibleName;
  if (auto accessible = card->get_accessible()) {
    accessible->set_role(Atk::ROLE_DIALOG);
    if (!accessibleName.empty()) accessible->set_name(accessibleName);
  }

  std::weak_ptr<DialogHandle> weak = handle;
  barrier->signal_button_press_event().connect([weak](GdkEventButton*) {
    // Barrier presses are consumed whether or not the dialog is dismissible, so they never reach
    // the page below.
    if (auto h = weak.lock(); h && h->barrierDismissible()) h->close();
    return true;
  });
  barrier->signal_key_press_event().connect([weak](GdkEventKey* event) {
    // Keys other than Escape are passed on, so Tab and the card's controls keep working.
    if (event->keyval != GDK_KEY_Escape) return false;
    if (auto h = weak.lock(); h && h->barrierDismissible()) h->close();
    return true;
  });

  handle->layer_ = layer;
  handle->barrier_ = barrier;
  handle->card_ = card;

  // The control that opened the dialog must not take keys meant for it.
  Gtk::Widget* previous = windowFocus(navigator);
  // The control that had the focus is kept so close can give the focus back to it.
  handle->previousFocus_.reset(previous);
  if (previous != nullptr) clearFocus(navigator);

  navigator.addDialogLayer(*layer, handle);
  layer->show_all();
  layer->set_reveal_child(true);
  // The grab is on the barrier, which contains the card, so the card's controls still get input
  // while the page below gets none.
  barrier->add_modal_grab();
  // The card's controls can take the focus only once they are on screen,
  // which the revealer does with its first frame.
  auto focusFirst = std::make_shared<sigc::connection>();
  *focusFirst = card->signal_map().connect(
      [weak, card, focusFirst] {
        // The handler moves focus only if the dialog is still open and the focus is not already
        // inside the card. It then disconnects itself through the shared connection, so it runs
        // once.
        auto h = weak.lock();
        if (h && h->isOpen() && !isInside(windowFocus(*card), *card))
          card->child_focus(Gtk::DIR_TAB_FORWARD);
        focusFirst->disconnect();
      },
      true);
  return handle;
}

std::shared_ptr<DialogHandle> showDialog(DialogSpec spec) {
  // Uses the navigator returned by navigator().
  return showDialog(navigator(), std::move(spec));
}

std::shared_ptr<DialogHandle> showAlert(std::string title, std::string text,
                                        std::vector<DialogAction> actions,
                                        bool barrierDismissible) {
  DialogSpec spec;
  spec.title = std::move(title);
  spec.content = [text = std::move(text)](DialogHandle&) -> Gtk::Widget* {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_line_wrap(true);
    label->set_xalign(0);
    // Alert text wraps at about 40 characters and starts at the left edge.
    label->set_max_width_chars(40);
    label->get_style_context()->add_class("dialog-text");
    return label;
  };
  spec.actions = std::move(actions);
  spec.barrierDismissible = barrierDismissible;
  return showDialog(std::move(spec));
}

}  // namespace pennalo::toolkit
