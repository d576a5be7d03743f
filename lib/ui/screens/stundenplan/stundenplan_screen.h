// StundenplanScreen, the route "/stundenplan": the signed-in student's week,
// one tab per school day ("Montag" … "Freitag"), each lesson one
// StundenplanStundeWidget.
//
// App bar: the title "Stundenplan"; only while the timetable is downloaded
// also the PDF button (opens the PDF dialog) and, below the title, the tab
// bar. The body follows StundenplanCubit: the mascot while downloading, the
// day pages when downloaded, the Untis sign-in prompt, or the error box with
// a retry (an UnknownError for any other state).
//
// The tab opened first is chosen once, when the screen is created
// (chooseCurrentDay). Left/Right and Ctrl+PageUp/PageDown (the app's day
// shortcut, toolkit/shortcuts.h) move between the tabs; the tab bar's
// buttons are radio-like page tabs. F5/Ctrl+R downloads the week anew.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/stack.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "data/state/stundenplan/stundenplan_cubit.h"
#include "platform/dates/clock.h"
#include "platform/dates/date_time.h"
#include "toolkit/dialogs.h"
#include "toolkit/route.h"
#include "toolkit/shortcuts.h"
#include "toolkit/state_view.h"

namespace pennalo {

class StundenplanPdfCubit;
class StundenplanStundeWidget;

class StundenplanScreen : public Gtk::Box, public toolkit::ShortcutTarget {
 public:
  static constexpr std::array<const char*, 5> kTabs = {"Montag", "Dienstag", "Mittwoch",
                                                       "Donnerstag", "Freitag"};
  static constexpr const char* kEmptyDay =
      "Es wurde bei Untis für diesen Tag kein Stundenplan eingetragen.";
  static constexpr const char* kUntisRequired =
      "Damit dein Stundenplan abgerufen werden kann, musst du dich mit deinen "
      "Untis-Anmeldedaten anmelden.";

  // `now`: the local time that chooses the first tab.
  StundenplanScreen(StundenplanCubit& stundenplanCubit, StundenplanPdfCubit& pdfCubit,
                    DateTime now);
  ~StundenplanScreen() override;

  // Monday = 0 … Friday = 4 for `now`: today on a school day, the next
  // school day from 17:00 on (Friday's turning into Monday), Monday at the
  // weekend.
  static int chooseCurrentDay(const DateTime& now);

  // The tab shown now (the chosen one until the student picks another).
  int currentTab() const { return currentTab_; }
  void selectTab(int index);

  // The app's shortcuts: a new download; the neighbouring tab.
  bool refresh() override;
  bool switchDay(int step) override;

  // Null while the timetable is not downloaded.
  Gtk::Button* pdfButton() { return pdfButton_; }
  // The tab buttons; empty while the timetable is not downloaded.
  const std::vector<Gtk::RadioButton*>& tabButtons() const { return tabs_; }
  // The lesson rows of a day page; empty when none is shown.
  std::vector<StundenplanStundeWidget*> rows(int day) const;
  toolkit::StateView<StundenplanState>& body() { return *body_; }
  // The PDF dialog opened last (null before the first).
  const std::shared_ptr<toolkit::DialogHandle>& pdfDialog() const { return pdfDialog_; }

 private:
  Gtk::Widget* buildAppBar(const StundenplanCubit::StatePtr& state);
  Gtk::Widget* buildBody(const StundenplanCubit::StatePtr& state);
  Gtk::Widget* buildDay(const std::vector<SchulstundeModel>& lessons);
  void _openPDFDownloadDialog();
  // The day keys are taken at the window, before the focused control: the
  // lists and scrollers would use Ctrl+PageUp/PageDown themselves. Only
  // while this screen is the page on top and no dialog is open.
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;
  bool on_key(GdkEventKey* event);

  StundenplanCubit& stundenplanCubit_;
  StundenplanPdfCubit& pdfCubit_;
  int currentTab_;
  toolkit::StateView<StundenplanState>* bar_ = nullptr;
  toolkit::StateView<StundenplanState>* body_ = nullptr;
  Gtk::Button* pdfButton_ = nullptr;
  std::vector<Gtk::RadioButton*> tabs_;
  Gtk::Stack* days_ = nullptr;
  std::array<Gtk::Widget*, 5> dayPages_{};
  bool selecting_ = false;
  sigc::connection dayKeys_;
  std::shared_ptr<toolkit::DialogHandle> pdfDialog_;
};

// The page of the route "/stundenplan" (reads the holders from the root
// view; `clock` chooses the first tab).
toolkit::Page makeStundenplanScreen(const Clock& clock = Clock::system());

}  // namespace pennalo
