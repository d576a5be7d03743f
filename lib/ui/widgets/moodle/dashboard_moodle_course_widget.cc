/*
 * Builds a fixed-size course card that is itself a button: a column of a network picture over a
 * two-line title, with a hexagonal badge laid over both through a Gtk::Overlay. Without a course,
 * the same card stands for entering Moodle credentials; the picture fetch, name, badge colour and
 * click route change to match. The fetch closures call into the MoodleCoursesCubit by reference,
 * so the cubit must outlive every card.
 */
#include "ui/widgets/moodle/dashboard_moodle_course_widget.h"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/overlay.h>

#include <cmath>

#include "data/state/moodle_courses/moodle_courses_cubit.h"
#include "toolkit/controls.h"
#include "toolkit/error_boundary.h"
#include "toolkit/root_view.h"
#include "ui/resources/color_manager.h"
#include "ui/widgets/moodle/moodle_course_badge_widget.h"
#include "ui/widgets/moodle/moodle_picture.h"

namespace pennalo {
namespace {

// The card's button draws no frame and no padding of its own: the card is
// the button. Only layout here; the colours are the theme's ("card").
void installCardLayout() {
  // The function-level static adds the CSS provider to the default screen only once per process,
  // however many cards are built. APPLICATION + 1 ranks it above providers at plain application
  // priority.
  static bool installed = false;
  if (installed) return;
  installed = true;
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      "button.moodle-course-card { padding: 0; border-width: 0; min-width: 0; min-height: 0; }");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace

DashboardMoodleCourseWidget::DashboardMoodleCourseWidget(MoodleCoursesCubit& courses,
                                                         std::optional<MoodleCourse> course)
    : course_(std::move(course)) {
  installCardLayout();
  get_style_context()->add_class("moodle-course-card");
  get_style_context()->add_class("card");
  get_style_context()->add_class("radius-12");
  set_relief(Gtk::RELIEF_NONE);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  const std::string name = course_ ? course_->fullName() : "Anmeldedaten";
  toolkit::setAccessibleName(
      *this, name, course_ ? "Kurs im Moodle-Browser öffnen" : "Moodle-Anmeldedaten eingeben");
  set_tooltip_text(name);

  MoodlePicture::Fetch fetch;
  if (course_) {
    // The course id is copied into the closure, while the cubit is held by reference.
    fetch = [&courses, id = course_->id()](http::Progress progress) {
      return courses.fetchThumbnail(id, std::move(progress));
    };
  } else {
    fetch = [&courses](http::Progress progress) {
      return courses.fetchMoodlePicture(std::move(progress));
    };
  }
  // The picture height 86.625 rounds to 87. A blur sigma of 0.01 is near zero, against 1.0 for a
  // course thumbnail.
  picture_ = Gtk::make_managed<MoodlePicture>(
      std::move(fetch), kWidth, static_cast<int>(std::round(kPictureHeight)), course_ ? 1.0 : 0.01);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->pack_start(*picture_, Gtk::PACK_SHRINK);
  title_ = Gtk::make_managed<Gtk::Label>(name);
  title_->get_style_context()->add_class("label-large");
  title_->get_style_context()->add_class("font-inter-bold");
  title_->set_xalign(0);
  title_->set_yalign(0.5);
  title_->set_line_wrap(true);
  title_->set_lines(2);
  title_->set_ellipsize(Pango::ELLIPSIZE_END);
  title_->set_max_width_chars(12);
  title_->set_margin_start(12);
  title_->set_margin_end(8);
  title_->set_margin_top(18);
  // Height request: 165 − 87 − 18 = 60, so the picture, the top margin and the title together fill
  // the card's 165.
  title_->set_size_request(-1, kHeight - static_cast<int>(std::round(kPictureHeight)) - 18);
  column->pack_start(*title_, Gtk::PACK_EXPAND_WIDGET);

  const Color badgeColor = course_ ? course_->mainColor() : kMoodleColor;
  badge_ = Gtk::make_managed<MoodleCourseBadgeWidget>(badgeColor, course_.has_value(), kBadgeSize);
  badge_->set_halign(Gtk::ALIGN_START);
  badge_->set_valign(Gtk::ALIGN_START);
  badge_->set_margin_start(12);
  // round(0.66 × 165 − 40) = round(68.9) = 69 from the top, so the badge straddles the picture's
  // lower part and the title area.
  badge_->set_margin_top(static_cast<int>(std::round(0.66 * kHeight - kBadgeSize)));

  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  overlay->add(*column);
  overlay->add_overlay(*badge_);
  // Pass-through lets clicks on the badge reach the card's button underneath.
  overlay->set_overlay_pass_through(*badge_, true);
  add(*overlay);
  show_all_children();
}

// CONSTANT_SIZE, together with the three functions below, makes the card report 145 × 165 whatever
// its children ask. The height-for-width query ignores the width it is given.
Gtk::SizeRequestMode DashboardMoodleCourseWidget::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void DashboardMoodleCourseWidget::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = kWidth;
}

void DashboardMoodleCourseWidget::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = kHeight;
}

void DashboardMoodleCourseWidget::get_preferred_height_for_width_vfunc(int, int& minimum,
                                                                       int& natural) const {
  minimum = natural = kHeight;
}

void DashboardMoodleCourseWidget::on_clicked() {
  // guard runs the navigation inside the toolkit's error boundary. A card with a course passes the
  // stored course as the route argument.
  toolkit::guard([this] {
    if (course_)
      toolkit::navigator().push("/moodle_inspektor", *course_);
    else
      toolkit::navigator().push("/moodle_credentials");
  });
}

}  // namespace pennalo
