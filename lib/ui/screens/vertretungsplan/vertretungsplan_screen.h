// VertretungsplanScreen, the route "/vertretungsplan": the three days of the
// signed-in account's substitution plan.
//
//  - App bar "Vertretungsplan" with, in this order, the filter switch and
//    the refresh button ("Aktualisieren", always a download from the
//    server). The filter switch ("Fächerfilter", a toggle that is on while
//    only the student's own subjects are shown; its funnel is drawn crossed
//    out then) exists only while the account is signed in with a year-group
//    class and a plan is downloaded.
//  - A strip 20 high under the bar: "Stand: " and the plan's as-of text
//    while a plan is downloaded, empty otherwise.
//  - The body follows VertretungsplanCubit: the loading mascot while
//    downloading; PennaloErrorWidget with "Erneut versuchen" on an error,
//    and for the initial state the generic UnknownError with the same
//    retry; for a plan, a scrollable column of the three days
//    (VertretungsplanDayWidget) of the filtered or the full plan, then
//    "Daten ohne Gewähr" in grey.
//
// Keyboard: Tab reaches back, filter and refresh (and the retry button);
// Enter/Space press them; the plan itself takes the focus too and scrolls
// with the arrow, page and Home/End keys; Escape or Alt+Left goes back
// (root view). A press that rebuilds the control under the focus (the
// switch, the retry button) hands the focus on to its successor.
//
// The holders are the root object's and outlive the screen.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>

#include <memory>
#include <vector>

#include "data/state/user/user_state.h"
#include "data/state/vertretungsplan/vertretungsplan_state.h"
#include "toolkit/route.h"
#include "toolkit/shortcuts.h"
#include "toolkit/state_view.h"

namespace pennalo {

class UserCubit;
class VertretungsplanCubit;
class VertretungsplanDayWidget;

class VertretungsplanScreen : public Gtk::Box, public toolkit::ShortcutTarget {
 public:
  static constexpr int kStandHeight = 20;
  static constexpr const char* kFilterName = "Fächerfilter";
  static constexpr const char* kRefreshName = "Aktualisieren";
  static constexpr const char* kPlanName = "Vertretungen";

  VertretungsplanScreen(VertretungsplanCubit& vertretungsplanCubit, UserCubit& userCubit);
  ~VertretungsplanScreen() override;

  // The filter switch; null while it is not offered.
  Gtk::ToggleButton* filterSwitch() const { return filter_; }
  Gtk::Button& refreshButton() { return *refresh_; }
  // The text of the "Stand" strip ("" when it shows nothing).
  std::string standText() const;
  // The body as built for the latest plan state.
  Gtk::Widget* body() const { return body_->content(); }
  // The day views shown now, in order (empty unless a plan is shown).
  std::vector<VertretungsplanDayWidget*> days() const;
  // The plan's scroller (null unless a plan is shown).
  Gtk::ScrolledWindow* planScroller() const { return planScroller_; }

  // The app's shortcuts: F5/Ctrl+R downloads the plan (as the refresh
  // button); Ctrl+PageUp/PageDown scrolls to the previous / next day.
  bool refresh() override;
  bool switchDay(int step) override;

 private:
  Gtk::Widget* buildBody(const toolkit::StatePtr<VertretungsplanState>& state);
  Gtk::Widget* buildPlan(const VertretungsplanDownloaded& state);
  void updateFilterSwitch();
  void updateStand();
  void retry();
  void onPlanState(const toolkit::StatePtr<VertretungsplanState>& state);

  VertretungsplanCubit& vertretungsplanCubit_;
  UserCubit& userCubit_;
  Gtk::Box filterSlot_;
  Gtk::ToggleButton* filter_ = nullptr;
  Gtk::Button* refresh_ = nullptr;
  Gtk::Box standStrip_;
  Gtk::Label stand_;
  toolkit::StateView<VertretungsplanState>* body_ = nullptr;
  Gtk::ScrolledWindow* planScroller_ = nullptr;
  std::vector<VertretungsplanDayWidget*> days_;

  // Where the focus goes once the rebuild a press started has arrived.
  enum class Refocus { none, filter, body };
  Refocus refocus_ = Refocus::none;

  std::unique_ptr<toolkit::StateReaction<VertretungsplanState>> planReaction_;
  std::unique_ptr<toolkit::StateReaction<UserState>> userReaction_;
};

// The page of the route "/vertretungsplan" (reads the holders from the root
// view).
toolkit::Page makeVertretungsplanScreen();

}  // namespace pennalo
