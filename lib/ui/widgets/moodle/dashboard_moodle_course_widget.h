// DashboardMoodleCourseWidget(course): a card 145 wide and 165 high with
// corners of radius 12, a button (Enter/Space, accessible name: the course's
// full name, or "Anmeldedaten"):
//  - upper part 145 × 86.625: the course's thumbnail (or, without a course,
//    the fixed Moodle picture), scaled to the width and blurred (sigma 1.0
//    with a course, 0.01 without); the mascot shows the loading progress;
//  - lower part 78.375 high: the course's full name or "Anmeldedaten",
//    left-aligned, label style, "Inter-Bold";
//  - the course badge (size 40; the course's colour with adaptIconColor, or
//    kMoodleColor without a course) 12 from the left and 0.66 × 165 − 40
//    from the top, over both parts.
// A tap opens "/moodle_inspektor" with the course, or "/moodle_credentials"
// without one.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <optional>

#include "data/pennalomodels/moodle_course.h"

namespace pennalo {

class MoodleCoursesCubit;
class MoodlePicture;
class MoodleCourseBadgeWidget;

class DashboardMoodleCourseWidget : public Gtk::Button {
 public:
  static constexpr int kWidth = 145;
  static constexpr int kHeight = 165;
  static constexpr double kPictureHeight = 86.625;
  static constexpr double kBadgeSize = 40;

  // The pictures come through `courses` (its pinned client).
  DashboardMoodleCourseWidget(MoodleCoursesCubit& courses,
                              std::optional<MoodleCourse> course = std::nullopt);

  const std::optional<MoodleCourse>& course() const { return course_; }
  MoodlePicture& picture() { return *picture_; }
  MoodleCourseBadgeWidget& badge() { return *badge_; }
  Gtk::Label& title() { return *title_; }

 protected:
  void on_clicked() override;
  // Exactly 145 × 165, whatever the name's length (it wraps and ellipsizes).
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;

 private:
  std::optional<MoodleCourse> course_;
  MoodlePicture* picture_;
  MoodleCourseBadgeWidget* badge_;
  Gtk::Label* title_;
};

}  // namespace pennalo
