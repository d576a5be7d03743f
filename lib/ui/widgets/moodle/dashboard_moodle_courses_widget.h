// DashboardMoodleCoursesWidget: the dashboard's section "Meine Kurse", a
// column of
//  1. the header (DashboardHeaderWidget "Meine Kurse"); its button opens
//     "/moodle_credentials" while the courses holder is in
//     MoodleCoursesMissingCredentials, "/moodle_courses" otherwise;
//  2. a strip 165 high following MoodleCoursesCubit: the loading mascot
//     (downloading), a horizontally scrolling row of course cards 20 apart,
//     the first indented by 25 (downloaded), the credentials card (missing
//     credentials), the error box with a retry (error), nothing (initial).
// The holder must outlive the view.
#pragma once

#include <gtkmm/box.h>

#include "data/state/moodle_courses/moodle_courses_state.h"
#include "toolkit/state_view.h"

namespace pennalo {

class MoodleCoursesCubit;
class DashboardHeaderWidget;

class DashboardMoodleCoursesWidget : public Gtk::Box {
 public:
  static constexpr int kStripHeight = 165;
  static constexpr int kCardSpacing = 20;
  static constexpr int kIndent = 25;

  explicit DashboardMoodleCoursesWidget(MoodleCoursesCubit& courses);

  DashboardHeaderWidget& header() { return *header_; }
  toolkit::StateView<MoodleCoursesState>& strip() { return *strip_; }

 private:
  MoodleCoursesCubit& courses_;
  DashboardHeaderWidget* header_;
  toolkit::StateView<MoodleCoursesState>* strip_;
};

}  // namespace pennalo
