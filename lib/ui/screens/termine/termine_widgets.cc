/*
 * Builds the parts of the calendar screens that do not depend on the entries: the body shown for
 * each cubit state except the downloaded one, the empty row list and its scrolling, width-limited
 * frame, and the labels used inside rows. The screen asks bodyForState first and builds its own
 * list only when it gets null. It then fills the list from makeList and wraps it with
 * scrollingList.
 */
#include "ui/screens/termine/termine_widgets.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>

#include "data/errors/unknown_error.h"
#include "toolkit/max_size_container.h"
#include "ui/widgets/pennalo_error_widget.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo::termine_widgets {

namespace {

// The list's width on wide windows: rows stay readable instead of
// stretching across the whole window.
constexpr int kMaxListWidth = 800;

// Expands in both directions while keeping the child at its natural size, so a mascot or error box
// sits in the middle of the free space instead of being stretched.
Gtk::Widget* centred(Gtk::Widget* child) {
  child->set_halign(Gtk::ALIGN_CENTER);
  child->set_valign(Gtk::ALIGN_CENTER);
  child->set_vexpand(true);
  child->set_hexpand(true);
  return child;
}

}  // namespace

Gtk::Widget* bodyForState(const TermineCubit::StatePtr& state, TermineCubit& cubit) {
  // Null tells the caller to show the list; the checks below cover every other state, and any
  // state not named here falls through to the retry box.
  if (state->is<TermineDownloaded>()) return nullptr;
  if (state->is<TermineDownloading>()) {
    auto* mascot = Gtk::make_managed<PennaloIconWidget>(nullptr, /*loading=*/true);
    return centred(mascot);
  }
  if (state->is<TermineDownloadError>()) {
    return centred(Gtk::make_managed<PennaloErrorWidget>(state->as<TermineDownloadError>().error));
  }
  // The retry callback captures a plain pointer to the holder, which outlives the screen, rather
  // than a reference into this call.
  TermineCubit* holder = &cubit;
  return centred(Gtk::make_managed<PennaloErrorWidget>(
      std::make_shared<UnknownError>(UnknownError::kGenericMessage),
      [holder] { async::startWithoutWaiting(holder->download()); }));
}

Gtk::Label* rowText(const std::string& text, const char* style) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(style);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  return label;
}

Gtk::ListBox* makeList() {
  auto* list = Gtk::make_managed<Gtk::ListBox>();
  list->set_selection_mode(Gtk::SELECTION_NONE);
  // With no selection and no single-click activation, the rows act only through their own buttons.
  list->set_activate_on_single_click(false);
  list->get_style_context()->add_class("termine-list");
  return list;
}

Gtk::Widget* scrollingList(Gtk::ListBox* list) {
  auto* limited = Gtk::make_managed<toolkit::MaxSizeContainer>(kMaxListWidth, list);
  limited->set_valign(Gtk::ALIGN_START);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  scroller->add(*limited);
  // Keyboard focus moving down the rows scrolls them into view.
  list->set_adjustment(scroller->get_vadjustment());
  return scroller;
}

}  // namespace pennalo::termine_widgets
