// DashboardScreen: the dashboard panel, a vertically scrollable column
// aligned to the top centre:
//   1. the server-message listener (DashboardSlots::serverMessageListener);
//   2. the header row: at its start the menu icon (narrow window) or the
//      greeting (wide window); at its end the student column (name, and
//      "Klasse …" or "Keine Klasse"), the early-user badge and the 54 × 54
//      avatar circle (the red crossed-out Wi-Fi mark for an offline
//      sign-in, else DashboardSlots::moodleAvatar or the account-circle
//      icon);
//   3. narrow window only: the greeting at full width;
//   4. the week strip;
//   5. the substitution card (slot) and the homework card, stacked on a
//      narrow window and side by side in equal shares on a wide one;
//   6. the Moodle course card (slot).
// The header's end rebuilds on every UserCubit state.
//
// "Wide" means a window width W ≥ 768. The screen does not measure the
// window itself: its owner (DashboardWrapperScreen) tells it W through
// setWindowWidth(), and the panel lays itself out anew when W crosses the
// breakpoint. Holders and the clock must outlive the screen.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include "platform/dates/clock.h"
#include "ui/screens/dashboard/dashboard_slots.h"

namespace pennalo {

class UserCubit;
class DashboardDrawerCubit;
class DashboardDayDisplayWidget;
class DashboardMenuIconWidget;
class DashboardGreeterWidget;
class DashboardHausaufgabenWidget;

class DashboardScreen : public Gtk::Box {
 public:
  static constexpr int kBreakpoint = 768;
  static constexpr int kAvatarSize = 54;

  DashboardScreen(UserCubit& userCubit, DashboardDrawerCubit& drawer, DashboardSlots slots,
                  const Clock& clock);
  // Reads the holders from the root view.
  explicit DashboardScreen(DashboardSlots slots = {}, const Clock& clock = Clock::system());
  ~DashboardScreen() override;

  // The window width the layout follows; lays the panel out anew when the
  // narrow/wide decision changes.
  void setWindowWidth(int width);
  int windowWidth() const { return windowWidth_; }
  bool isWide() const { return windowWidth_ >= kBreakpoint; }

  // Replaces the week strip with a new instance (the week is computed
  // afresh); the wrapper calls it on every drawer state.
  void refreshDayDisplay();

  // Parts of the panel, for tests and screenshots (nullptr when absent in
  // the current layout).
  DashboardMenuIconWidget* menuIcon() const { return menuIcon_; }
  DashboardGreeterWidget* headerGreeter() const { return headerGreeter_; }
  DashboardGreeterWidget* fullWidthGreeter() const { return fullWidthGreeter_; }
  DashboardDayDisplayWidget* dayDisplay() const { return dayDisplay_; }
  DashboardHausaufgabenWidget* hausaufgaben() const { return hausaufgaben_; }
  // The box holding the substitution and homework cards (horizontal when
  // wide), and the header's end parts.
  Gtk::Box* cardsRow() const { return cardsRow_; }
  Gtk::Box& headerEnd() { return headerEnd_; }

 private:
  void build();
  Gtk::Widget* buildSlot(const DashboardSlots::Builder& builder, const char* name);
  Gtk::Widget* buildStudentColumn();
  Gtk::Widget* buildBadge();
  Gtk::Widget* buildAvatar();

  UserCubit& userCubit_;
  DashboardDrawerCubit& drawer_;
  DashboardSlots slots_;
  const Clock& clock_;
  int windowWidth_ = 0;
  bool built_ = false;
  bool builtWide_ = false;

  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_;
  Gtk::Box headerEnd_;
  Gtk::Box dayDisplaySlot_;
  DashboardMenuIconWidget* menuIcon_ = nullptr;
  DashboardGreeterWidget* headerGreeter_ = nullptr;
  DashboardGreeterWidget* fullWidthGreeter_ = nullptr;
  DashboardDayDisplayWidget* dayDisplay_ = nullptr;
  DashboardHausaufgabenWidget* hausaufgaben_ = nullptr;
  Gtk::Box* cardsRow_ = nullptr;
};

}  // namespace pennalo
