// SettingsScreen, the route "/einstellungen": the signed-in account's
// settings. Title "Einstellungen"; a scrollable body that follows
// SettingsCubit: a spinner in every state but SettingsSettingsLoaded (so it
// flashes while a change is saved), and in SettingsSettingsLoaded one row —
// an important-notification icon, "Vertretungsplanprüfung" over
// "Vertretungsplanprüfung im Hintergrund", and a checkbox showing
// checkVertretungsplan. Toggling the checkbox (click, Space) writes the new
// value; keyboard focus comes back to the rebuilt checkbox.
//
// The holder is the root object's and outlives the screen.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/scrolledwindow.h>

#include "data/state/settings/settings_cubit.h"
#include "toolkit/route.h"
#include "toolkit/state_view.h"

namespace pennalo {

class SettingsScreen : public Gtk::Box {
 public:
  explicit SettingsScreen(SettingsCubit& settingsCubit);

  // The checkbox shown now; null while the spinner is shown.
  Gtk::CheckButton* checkbox() const { return checkbox_; }
  toolkit::StateView<SettingsState>& body() { return *body_; }

 private:
  Gtk::Widget* build(const SettingsCubit::StatePtr& state);
  void onToggled();

  SettingsCubit& settingsCubit_;
  Gtk::ScrolledWindow scroller_;
  toolkit::StateView<SettingsState>* body_ = nullptr;
  Gtk::CheckButton* checkbox_ = nullptr;
  // The checkbox had the focus when it was toggled: the next one takes it.
  bool refocus_ = false;
};

// The page of the route "/einstellungen" (reads the holder from the root view).
toolkit::Page makeSettingsScreen();

}  // namespace pennalo
