/*
 * Builds the Moodle sign-in page in a top-aligned FormPage under an app bar with a back action:
 * the Moodle picture, a badge-and-title row, an explanation and a credentials form. The form's
 * callbacks set the password and submit through MoodleCredentialsCubit, and whether it can submit
 * is read from the cubit's state through status(). A StateReaction passes every later state to
 * react(). react() refreshes the form, fills in a user name the cubit supplies, and on the first
 * success pops the page and shows a snack bar.
 */
#include "ui/screens/moodle_credentials/moodle_credentials_screen.h"

#include <gtkmm/label.h>

#include <chrono>

#include "async/task.h"
#include "data/state/moodle_courses/moodle_courses_cubit.h"
#include "data/state/moodle_credentials/moodle_credentials_cubit.h"
#include "toolkit/app_bar.h"
#include "toolkit/controls.h"
#include "toolkit/error_boundary.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"
#include "toolkit/snack_bar.h"
#include "ui/resources/color_manager.h"
#include "ui/widgets/info_widget.h"
#include "ui/widgets/moodle/moodle_course_badge_widget.h"
#include "ui/widgets/moodle/moodle_picture.h"

namespace pennalo {

namespace {

// Maps the Moodle state onto the shared form status through the three state types for submitting,
// failed and submittable-changed.
CredentialsFormStatus status(const toolkit::StatePtr<MoodleCredentialsState>& state) {
  return credentialsFormStatus<MoodleCredentialsSubmitting, MoodleCredentialsSubmitFailed,
                               MoodleCredentialsSubmittableChanged>(state);
}

}  // namespace

MoodleCredentialsScreen::MoodleCredentialsScreen(MoodleCredentialsCubit& credentials,
                                                 MoodleCoursesCubit& courses)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      credentials_(credentials),
      page_({.maxWidth = kMaxWidth, .spacing = 16, .horizontalMargin = 16, .verticalMargin = 16},
            toolkit::FormPageAlign::top),
      form_({
          .onPasswordChanged = [this](const std::string& p) { credentials_.setPassword(p); },
          .onSubmit = [this] { async::startWithoutWaiting(credentials_.submit()); },
          .canSubmit = [this] { return status(credentials_.state()).submittable; },
          .note = {},
          .accent = "moodle",
      }) {
  set_name("moodle-credentials-screen");
  toolkit::AppBarOptions options;
  options.back = toolkit::AppBarOptions::Back::always;
  pack_start(*Gtk::make_managed<toolkit::AppBar>("", options), Gtk::PACK_SHRINK);

  // 1. The fixed Moodle picture, 0.2 × the window's height.
  int windowHeight = 720;
  // The height 720 is used when there is no root view or it is not allocated yet (height 1 or
  // less); a 900-pixel window gives a 180-pixel picture.
  if (toolkit::hasRootView() && toolkit::rootView().get_allocated_height() > 1)
    windowHeight = toolkit::rootView().get_allocated_height();
  auto* picture = Gtk::make_managed<MoodlePicture>(
      [&courses](http::Progress progress) {
        // courses is captured by reference, so MoodleCoursesCubit must outlive the picture.
        return courses.fetchMoodlePicture(std::move(progress));
      },
      kMaxWidth, static_cast<int>(0.2 * windowHeight), 0);
  picture->get_style_context()->add_class("radius-12");
  page_.column().pack_start(*picture, Gtk::PACK_SHRINK);

  // 2. Badge, title and a space of 44.8, spread over the row.
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  auto* badge = Gtk::make_managed<MoodleCourseBadgeWidget>(kMoodleColor, false, 64);
  auto* title = Gtk::make_managed<Gtk::Label>("Moodle Anmeldedaten");
  title->get_style_context()->add_class("headline-medium");
  title->get_style_context()->add_class("font-inter-bold");
  title->set_line_wrap(true);
  auto* space = Gtk::make_managed<Gtk::Box>();
  // The 44.8 named above is rounded to 45 pixels.
  space->set_size_request(45, -1);
  row->pack_start(*badge, Gtk::PACK_SHRINK);
  row->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  row->pack_start(*space, Gtk::PACK_SHRINK);
  page_.column().pack_start(*row, Gtk::PACK_SHRINK);

  // 3. What this is for.
  page_.column().pack_start(
      *Gtk::make_managed<InfoWidget>(
          "Damit Pennalo deine Moodle-Kurse abrufen kann, musst Du Dich mit deinen "
          "Moodle-Anmeldedaten hier anmelden.",
          64, 24),
      Gtk::PACK_SHRINK);

  // 4. The form.
  const auto& current = credentials_.state();
  // The form starts from the state the cubit holds now: a user name already set is filled in, and
  // status() sets the form's starting state.
  if (current->is<MoodleCredentialsSetUsername>())
    form_.setUsername(current->as<MoodleCredentialsSetUsername>().username);
  form_.show(status(current));
  form_.set_margin_start(40);
  form_.set_margin_end(40);
  page_.column().pack_start(form_, Gtk::PACK_SHRINK);

  page_.column().set_margin_bottom(24);
  pack_start(page_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();

  reaction_ = std::make_unique<toolkit::StateReaction<MoodleCredentialsState>>(
      credentials_,
      [this](const toolkit::StatePtr<MoodleCredentialsState>& state) { react(state); });
}

// Dropping the reaction first keeps a late state from reaching the form while the screen is
// destroyed.
MoodleCredentialsScreen::~MoodleCredentialsScreen() { reaction_.reset(); }

void MoodleCredentialsScreen::react(const toolkit::StatePtr<MoodleCredentialsState>& state) {
  // The form's status is refreshed for every state, before any branch below.
  form_.show(status(state));
  if (state->is<MoodleCredentialsSetUsername>()) {
    form_.setUsername(state->as<MoodleCredentialsSetUsername>().username);
  } else if (state->is<MoodleCredentialsSubmitSuccess>() && !leaving_) {
    leaving_ = true;
    toolkit::navigator().pop(true);
    toolkit::showSnackBar("Moodle-Login erfolgreich!", std::chrono::seconds(4));
  }
}

toolkit::Page makeMoodleCredentialsScreen() {
  // Both cubits are read from the root view and passed by reference, so they must outlive the
  // page.
  return toolkit::makePage<MoodleCredentialsScreen>(toolkit::read<MoodleCredentialsCubit>(),
                                                    toolkit::read<MoodleCoursesCubit>());
}

}  // namespace pennalo
