// DashboardDayDisplayWidget: the strip with the five days of the current
// school week, 50 pixels high.
//
// Each day is a box 45 × 50 with corners of radius 7, holding the first two
// letters of the German weekday name (small label style, white,
// "Inter-Medium") above the two-digit day of the month (large label style,
// "Inter-Medium"); the five boxes are spread evenly across the width. The
// box whose day of the month equals today's is filled with the tertiary
// colour. On a weekend the row is drawn blurred (a Gaussian of sigma 3 over
// the row and a pill "Erstmal Wochenende 😎" in the tertiary colour), with
// the same text sharp on top.
//
// The week is computed once per instance, from `clock`, when the widget is
// created; the dashboard creates a new instance whenever it rebuilds, so
// the week stays current.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>

#include <array>
#include <string>
#include <vector>

#include "platform/dates/clock.h"
#include "platform/dates/date_time.h"

namespace pennalo {

class DashboardDayDisplayWidget : public Gtk::Container {
 public:
  static constexpr int kHeight = 50;
  static constexpr int kDayWidth = 45;
  static constexpr double kBlurSigma = 3.0;
  static constexpr const char* kWeekendText = "Erstmal Wochenende 😎";

  explicit DashboardDayDisplayWidget(const Clock& clock = Clock::system());
  ~DashboardDayDisplayWidget() override;

  // Monday to Friday of the current week, each at the current time of day.
  const std::array<DateTime, 5>& dateRange() const { return _dateRange; }
  bool isWeekend() const { return _isWeekend; }

  // What each day box shows ("Mi", "15"), and which box is highlighted
  // (-1: none).
  const std::array<std::string, 5>& weekdayTexts() const { return weekdayTexts_; }
  const std::array<std::string, 5>& dayTexts() const { return dayTexts_; }
  int highlightedDay() const { return highlighted_; }
  // The boxes, for tests and screenshots.
  Gtk::Widget& dayBox(int index) { return *days_[static_cast<std::size_t>(index)]; }

 protected:
  void forall_vfunc(gboolean includeInternals, GtkCallback callback,
                    gpointer callbackData) override;
  void on_add(Gtk::Widget* widget) override;
  void on_remove(Gtk::Widget* widget) override;
  GType child_type_vfunc() const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  DashboardDayDisplayWidget(const DateTime& now, int);
  void adopt(Gtk::Widget& child);
  void placeCentred(Gtk::Widget& child, const Gtk::Allocation& allocation);
  void drawBlurred(const Cairo::RefPtr<Cairo::Context>& cr);

  std::array<DateTime, 5> _dateRange;
  bool _isWeekend;
  std::array<std::string, 5> weekdayTexts_;
  std::array<std::string, 5> dayTexts_;
  int highlighted_ = -1;

  std::array<Gtk::Box*, 5> days_{};
  // Weekend only: the pill under the blur and the sharp text above it.
  Gtk::Box* pill_ = nullptr;
  Gtk::Label* sharpText_ = nullptr;
  std::vector<Gtk::Widget*> children_;
};

}  // namespace pennalo
