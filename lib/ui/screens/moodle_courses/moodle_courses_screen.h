// MoodleCoursesScreen, the route "/moodle_courses": the title bar "Moodle
// Kurse" with an open-in-new action ("/moodle_inspektor" without a course),
// and a body following MoodleCoursesCubit: the loading mascot, centred
// (downloading); the error box with a retry, centred (error); the course
// grid (downloaded); otherwise the error box with the generic UnknownError
// and the same retry.
//
// The grid has (W − 20) ÷ 145 columns (rounded down, at least one) for the
// screen width W; each cell keeps the ratio 145 : 165 and holds the course's
// card, centred. The cards are buttons, so Tab and the arrow keys move
// between them.
#pragma once

#include <gtkmm/box.h>

#include "data/state/moodle_courses/moodle_courses_state.h"
#include "toolkit/route.h"
#include "toolkit/shortcuts.h"
#include "toolkit/state_view.h"

namespace pennalo {

class MoodleCoursesCubit;

class MoodleCoursesScreen : public Gtk::Box, public toolkit::ShortcutTarget {
 public:
  static constexpr int kCellWidth = 145;
  static constexpr int kCellHeight = 165;

  explicit MoodleCoursesScreen(MoodleCoursesCubit& courses);

  // The number of grid columns for a screen `width` pixels wide.
  static int columnsFor(int width);

  toolkit::StateView<MoodleCoursesState>& body() { return *body_; }

  // F5/Ctrl+R: downloads the courses anew.
  bool refresh() override;

 private:
  MoodleCoursesCubit& courses_;
  toolkit::StateView<MoodleCoursesState>* body_;
};

toolkit::Page makeMoodleCoursesScreen();

}  // namespace pennalo
