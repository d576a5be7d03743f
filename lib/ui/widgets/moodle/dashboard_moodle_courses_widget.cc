/*
 * Builds the dashboard's course section from two parts. The first is a header whose button reads
 * the cubit's state at click time to pick a route. The second is a StateView that rebuilds the
 * strip through a builder for each MoodleCoursesCubit state. The builder maps downloading, missing
 * credentials, download error and downloaded to a mascot, a credentials card, an error box with
 * retry, or a scrolling row of cards. Any other state maps to nullptr.
 */
#include "ui/widgets/moodle/dashboard_moodle_courses_widget.h"

#include <gtkmm/scrolledwindow.h>

#include "async/task.h"
#include "data/state/moodle_courses/moodle_courses_cubit.h"
#include "toolkit/controls.h"
#include "toolkit/root_view.h"
#include "ui/widgets/dashboard_header_widget.h"
#include "ui/widgets/moodle/dashboard_moodle_course_widget.h"
#include "ui/widgets/pennalo_error_widget.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo {

DashboardMoodleCoursesWidget::DashboardMoodleCoursesWidget(MoodleCoursesCubit& courses)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), courses_(courses) {
  set_name("dashboard-moodle-courses");
  header_ = Gtk::make_managed<DashboardHeaderWidget>("Meine Kurse", [this] {
    toolkit::navigator().push(courses_.state()->is<MoodleCoursesMissingCredentials>()
                                  ? "/moodle_credentials"
                                  : "/moodle_courses");
  });
  pack_start(*header_, Gtk::PACK_SHRINK);

  // The builder and the closures it creates capture this cubit pointer rather than `this`; they
  // stay valid only while the cubit lives.
  MoodleCoursesCubit* cubit = &courses_;
  strip_ = Gtk::make_managed<toolkit::StateView<MoodleCoursesState>>(
      courses_, [cubit](const toolkit::StatePtr<MoodleCoursesState>& state) -> Gtk::Widget* {
        if (state->is<MoodleCoursesDownloading>()) {
          auto* mascot = Gtk::make_managed<PennaloIconWidget>(nullptr, true);
          toolkit::setAccessibleName(*mascot, "Kurse werden geladen");
          return mascot;
        }
        if (state->is<MoodleCoursesMissingCredentials>()) {
          auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
          auto* card = Gtk::make_managed<DashboardMoodleCourseWidget>(*cubit);
          card->set_margin_start(kIndent);
          row->pack_start(*card, Gtk::PACK_SHRINK);
          return row;
        }
        if (state->is<MoodleCoursesDownloadError>()) {
          auto* error = Gtk::make_managed<PennaloErrorWidget>(
              state->as<MoodleCoursesDownloadError>().error,
              [cubit] { async::startWithoutWaiting(cubit->download()); });
          error->set_halign(Gtk::ALIGN_CENTER);
          error->set_valign(Gtk::ALIGN_CENTER);
          return error;
        }
        if (state->is<MoodleCoursesDownloaded>()) {
          auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kCardSpacing);
          row->set_margin_start(kIndent);
          for (const MoodleCourse& course : state->as<MoodleCoursesDownloaded>().courses)
            row->pack_start(*Gtk::make_managed<DashboardMoodleCourseWidget>(*cubit, course),
                            Gtk::PACK_SHRINK);
          auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
          // The row scrolls horizontally only when it is wider than the section. Propagating the
          // natural height lets the scroller take the cards' height instead of collapsing.
          scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
          scroller->set_propagate_natural_height(true);
          scroller->add(*row);
          toolkit::setAccessibleName(*scroller, "Meine Kurse");
          return scroller;
        }
        return nullptr;
      });
  // The 165 minimum holds in every state, including the empty nullptr case, so the section keeps
  // the card height while loading or empty.
  strip_->set_size_request(-1, kStripHeight);
  pack_start(*strip_, Gtk::PACK_SHRINK);
  show_all_children();
}

}  // namespace pennalo
