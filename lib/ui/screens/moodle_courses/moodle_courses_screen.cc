/*
 * Builds the Moodle course page: an app bar whose action pushes "/moodle_inspektor", and a
 * StateView body rebuilt from MoodleCoursesCubit's state as the loading mascot, an error box or a
 * scrolled CourseGrid of course cards. The grid places its cards in columnsFor(width) columns.
 * When a new allocation would give another count, it lays them out again from an idle callback.
 * The retry buttons and refresh() each start the cubit's download() without waiting.
 */
#include "ui/screens/moodle_courses/moodle_courses_screen.h"

#include <glibmm/main.h>
#include <gtkmm/grid.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <vector>

#include "async/task.h"
#include "data/errors/unknown_error.h"
#include "data/state/moodle_courses/moodle_courses_cubit.h"
#include "toolkit/app_bar.h"
#include "toolkit/controls.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"
#include "ui/widgets/moodle/dashboard_moodle_course_widget.h"
#include "ui/widgets/pennalo_error_widget.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo {
namespace {

// The course grid: lays its cards out anew whenever its width gives another
// number of columns.
class CourseGrid : public Gtk::Grid {
 public:
  // The idle callback captures this; disconnecting it keeps it from running on a destroyed grid.
  ~CourseGrid() override { pending_.disconnect(); }

  CourseGrid(MoodleCoursesCubit& courses, const std::vector<MoodleCourse>& list) {
    set_name("moodle-course-grid");
    set_row_spacing(0);
    set_column_homogeneous(true);
    for (const MoodleCourse& course : list) {
      auto* card = Gtk::make_managed<DashboardMoodleCourseWidget>(courses, course);
      cards_.push_back(card);
    }
    // columns_ starts at 0, so this first call always lays the cards out, in one column until the
    // first allocation.
    arrange(1);
  }

  int columns() const { return columns_; }

 protected:
  // One column is the least it needs: a narrower window gets fewer columns
  // instead of a wider page.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Grid::get_preferred_width_vfunc(minimum, natural);
    // Capping the minimum at one cell (145) lets the grid shrink to a single column instead of
    // widening the page.
    minimum = std::min(minimum, MoodleCoursesScreen::kCellWidth);
  }

  void on_size_allocate(Gtk::Allocation& allocation) override {
    Gtk::Grid::on_size_allocate(allocation);
    // The grid is inset by 10 on both sides of the screen. The cards move
    // from the loop: children are never moved while GTK allocates them.
    const int columns = MoodleCoursesScreen::columnsFor(allocation.get_width() + 20);
    // Only one idle callback is pending at a time, and it reads the width again, so it uses the
    // latest allocation.
    if (columns != columns_ && !pending_.connected())
      pending_ = Glib::signal_idle().connect([this] {
        arrange(MoodleCoursesScreen::columnsFor(get_allocated_width() + 20));
        // Returning false runs the idle callback only once.
        return false;
      });
  }

 private:
  void arrange(int columns) {
    // An unchanged column count leaves the grid alone.
    if (columns == columns_) return;
    for (Gtk::Widget* card : cards_)
      if (card->get_parent()) remove(*card);
    columns_ = columns;
    for (std::size_t i = 0; i < cards_.size(); ++i)
      attach(*cards_[i], static_cast<int>(i) % columns, static_cast<int>(i) / columns);
    for (Gtk::Widget* card : cards_) card->show();
  }

  std::vector<Gtk::Widget*> cards_;
  int columns_ = 0;
  sigc::connection pending_;
};

// Centres the widget and lets it take the body's spare height, so loading and error content sit in
// the middle of the page.
Gtk::Widget* centred(Gtk::Widget* widget) {
  widget->set_halign(Gtk::ALIGN_CENTER);
  widget->set_valign(Gtk::ALIGN_CENTER);
  widget->set_vexpand(true);
  return widget;
}

}  // namespace

// A width of 320 gives (320 − 20) ÷ 145 = 2; a width of 100 gives 0, which max() raises to 1.
int MoodleCoursesScreen::columnsFor(int width) { return std::max(1, (width - 20) / kCellWidth); }

MoodleCoursesScreen::MoodleCoursesScreen(MoodleCoursesCubit& courses)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), courses_(courses) {
  set_name("moodle-courses-screen");
  toolkit::AppBarOptions options;
  options.actions.push_back(
      toolkit::iconButton("window-new-symbolic", "Moodle im Browser öffnen",
                          [] { toolkit::navigator().push("/moodle_inspektor"); }));
  pack_start(*Gtk::make_managed<toolkit::AppBar>("Moodle Kurse", options), Gtk::PACK_SHRINK);

  MoodleCoursesCubit* cubit = &courses_;
  // The error box and the fallback share this retry.
  auto retry = [cubit] { async::startWithoutWaiting(cubit->download()); };
  body_ = Gtk::make_managed<toolkit::StateView<MoodleCoursesState>>(
      courses_, [cubit, retry](const toolkit::StatePtr<MoodleCoursesState>& state) -> Gtk::Widget* {
        if (state->is<MoodleCoursesDownloading>()) {
          auto* mascot = Gtk::make_managed<PennaloIconWidget>(nullptr, true);
          toolkit::setAccessibleName(*mascot, "Kurse werden geladen");
          return centred(mascot);
        }
        if (state->is<MoodleCoursesDownloadError>())
          return centred(Gtk::make_managed<PennaloErrorWidget>(
              state->as<MoodleCoursesDownloadError>().error, retry));
        if (state->is<MoodleCoursesDownloaded>()) {
          auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
          // There is never a horizontal scroll bar, so the grid must fit the width; the one-cell
          // minimum makes that possible.
          scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
          scroller->set_vexpand(true);
          auto* grid =
              Gtk::make_managed<CourseGrid>(*cubit, state->as<MoodleCoursesDownloaded>().courses);
          grid->set_margin_start(10);
          grid->set_margin_end(10);
          grid->set_margin_top(10);
          grid->set_margin_bottom(10);
          grid->set_valign(Gtk::ALIGN_START);
          scroller->add(*grid);
          return scroller;
        }
        // Any state not matched above shows the generic UnknownError with the same retry.
        return centred(Gtk::make_managed<PennaloErrorWidget>(
            std::make_shared<UnknownError>(UnknownError::kGenericMessage), retry));
      });
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

bool MoodleCoursesScreen::refresh() {
  async::startWithoutWaiting(courses_.download());
  // Always returns true, whatever the download later does.
  return true;
}

toolkit::Page makeMoodleCoursesScreen() {
  return toolkit::makePage<MoodleCoursesScreen>(toolkit::read<MoodleCoursesCubit>());
}

}  // namespace pennalo
