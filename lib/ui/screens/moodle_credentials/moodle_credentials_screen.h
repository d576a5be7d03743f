// MoodleCredentialsScreen, the route "/moodle_credentials": the student
// types the Moodle password once; the server keeps the credentials.
//
// Content at most 400 wide and scrollable: the fixed Moodle picture over the
// full width (0.2 × the window height), a row with the course badge (64,
// kMoodleColor, white icon) and the title "Moodle Anmeldedaten", the info
// box, and the form 40 in from both sides: the read-only user name (filled
// only by MoodleCredentialsSetUsername), the hidden password (every change
// goes to setPassword), the error line of MoodleCredentialsSubmitFailed and
// "Speichern" (enabled for a submittable form and after a failure; a
// spinner while submitting). On success the screen closes with the result
// true and shows the snack bar "Moodle-Login erfolgreich!" for 4 seconds.
// A back button in the title bar (and Escape) returns without saving.
#pragma once

#include <gtkmm/box.h>

#include <memory>

#include "data/state/moodle_credentials/moodle_credentials_state.h"
#include "toolkit/form_page.h"
#include "toolkit/route.h"
#include "toolkit/state_view.h"
#include "ui/widgets/credentials_form.h"

namespace pennalo {

class MoodleCoursesCubit;
class MoodleCredentialsCubit;

class MoodleCredentialsScreen : public Gtk::Box {
 public:
  static constexpr int kMaxWidth = 400;

  MoodleCredentialsScreen(MoodleCredentialsCubit& credentials, MoodleCoursesCubit& courses);
  ~MoodleCredentialsScreen() override;

  Gtk::Entry& usernameField() { return form_.usernameField(); }
  Gtk::Entry& passwordField() { return form_.passwordField(); }
  Gtk::Widget& buttonArea() { return form_.buttonArea(); }
  Gtk::Widget& errorLine() { return form_.errorLine(); }

 private:
  void react(const toolkit::StatePtr<MoodleCredentialsState>& state);

  MoodleCredentialsCubit& credentials_;
  toolkit::FormPage page_;
  CredentialsForm form_;
  bool leaving_ = false;
  std::unique_ptr<toolkit::StateReaction<MoodleCredentialsState>> reaction_;
};

toolkit::Page makeMoodleCredentialsScreen();

}  // namespace pennalo
