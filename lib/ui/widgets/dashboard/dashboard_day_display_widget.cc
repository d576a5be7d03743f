/*
 * Shows the five weekdays of the week of a given moment in a custom Gtk::Container that owns its
 * children directly. The constructor builds one box per day and, on a weekend, a pill plus a
 * separate copy of its text; adopt records each child in children_ and parents it, and
 * forall_vfunc, on_remove and the destructor all work from that list. The size is fixed at kHeight
 * high and at least five day widths wide. on_size_allocate spaces the day boxes evenly and centres
 * the pill and text. On a weekend on_draw replaces normal drawing with a blurred offscreen render,
 * with the sharp text painted on top.
 */
#include "ui/widgets/dashboard/dashboard_day_display_widget.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "platform/dates/date_format.h"
#include "toolkit/blur.h"
#include "toolkit/controls.h"

namespace pennalo {

namespace {

// Monday to Friday of the week of `now`, each at the time of day of `now`.
// Days are stepped in calendar days rather than 24-hour spans: on the
// Sunday the clocks go back, "now − 6 × 24 h" late in the evening would
// already be Tuesday.
std::array<DateTime, 5> schoolWeek(const DateTime& now) {
  // Steps back weekday() − kMonday calendar days to reach that week's Monday, keeping the time of
  // day.
  DateTime monday = now.addCalendarDays(-(now.weekday() - DateTime::kMonday));
  return {monday, monday.addCalendarDays(1), monday.addCalendarDays(2), monday.addCalendarDays(3),
          monday.addCalendarDays(4)};
}

// The first `count` characters (not bytes) of a UTF-8 text.
std::string firstCharacters(const std::string& text, glong count) {
  // Clamping count to the character length keeps g_utf8_offset_to_pointer inside the string:
  // "Mittwoch" with count 2 gives "Mi", and a one-character text comes back whole.
  glong length = g_utf8_strlen(text.c_str(), -1);
  const char* end = g_utf8_offset_to_pointer(text.c_str(), std::min(count, length));
  return std::string(text.c_str(), end);
}

void setMargins(Gtk::Widget& widget, int margin) {
  widget.set_margin_start(margin);
  widget.set_margin_end(margin);
  widget.set_margin_top(margin);
  widget.set_margin_bottom(margin);
}

}  // namespace

DashboardDayDisplayWidget::DashboardDayDisplayWidget(const Clock& clock)
    : DashboardDayDisplayWidget(clock.now(), 0) {}

// The int parameter only tells this private constructor apart from the public one; now is read
// once, so the week, the weekend flag and the highlight all agree.
DashboardDayDisplayWidget::DashboardDayDisplayWidget(const DateTime& now, int)
    : _dateRange(schoolWeek(now)), _isWeekend(now.weekday() >= 6) {
  set_has_window(false);
  get_style_context()->add_class("dashboard-day-display");

  for (std::size_t i = 0; i < _dateRange.size(); ++i) {
    const DateTime& day = _dateRange[i];
    // The full name is kept for the accessible name below; only its first two characters appear on
    // screen.
    std::string weekdayName = formatDate(day, "EEEE");
    weekdayTexts_[i] = firstCharacters(weekdayName, 2);
    dayTexts_[i] = formatDate(day, "dd");

    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->get_style_context()->add_class("radius-7");
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    column->set_valign(Gtk::ALIGN_CENTER);
    column->pack_start(
        *toolkit::label(weekdayTexts_[i], {"label-small", "text-white", "font-inter-medium"}),
        Gtk::PACK_SHRINK);
    column->pack_start(*toolkit::label(dayTexts_[i], {"label-large", "font-inter-medium"}),
                       Gtk::PACK_SHRINK);
    box->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
    // Only the day of the month is compared, as the strip shows only that.
    bool today = day.day() == now.day();
    if (today) {
      box->get_style_context()->add_class("bg-tertiary");
      // For a Saturday the 20th the week runs 15 to 19, so no day matches and highlighted_ stays
      // -1.
      highlighted_ = static_cast<int>(i);
    }
    toolkit::setAccessibleName(
        *box, weekdayName + ", " + formatDate(day, "d. MMMM") + (today ? ", heute" : ""));
    days_[i] = box;
    adopt(*box);
  }

  if (_isWeekend) {
    // The pill is drawn only into the offscreen image that gets blurred; sharpText_ is kept out of
    // that image, so it stays crisp.
    pill_ = Gtk::make_managed<Gtk::Box>();
    pill_->get_style_context()->add_class("bg-tertiary");
    pill_->get_style_context()->add_class("radius-6");
    auto* pillText = toolkit::label(kWeekendText, {"label-medium", "font-inter-medium"});
    setMargins(*pillText, 6);
    pill_->pack_start(*pillText, Gtk::PACK_SHRINK);
    adopt(*pill_);
    // The same text, sharp, exactly over the blurred one.
    sharpText_ = toolkit::label(kWeekendText, {"label-medium", "font-inter-medium"});
    setMargins(*sharpText_, 6);
    adopt(*sharpText_);
  }
  toolkit::setAccessibleName(*this, _isWeekend ? kWeekendText : "Diese Woche");
  show_all_children();
}

DashboardDayDisplayWidget::~DashboardDayDisplayWidget() {
  // Managed children are destroyed with the container; drop the pointers
  // first so forall_vfunc never sees a dying child.
  for (Gtk::Widget* child : std::vector<Gtk::Widget*>(children_)) child->unparent();
  children_.clear();
}

// Every child must pass through here, because forall_vfunc, on_remove and the destructor only know
// the children recorded in children_.
void DashboardDayDisplayWidget::adopt(Gtk::Widget& child) {
  children_.push_back(&child);
  child.set_parent(*this);
}

// includeInternals is ignored, so every recorded child is visited, including the pill and the
// sharp text.
void DashboardDayDisplayWidget::forall_vfunc(gboolean, GtkCallback callback,
                                             gpointer callbackData) {
  // Copy: the callback may remove children.
  for (Gtk::Widget* child : std::vector<Gtk::Widget*>(children_))
    callback(child->gobj(), callbackData);
}

void DashboardDayDisplayWidget::on_add(Gtk::Widget* widget) { adopt(*widget); }

// Unknown widgets are ignored. A removed child's member pointer is nulled so that allocation and
// drawing skip it. A resize is queued because the pill's width feeds the minimum width.
void DashboardDayDisplayWidget::on_remove(Gtk::Widget* widget) {
  auto it = std::find(children_.begin(), children_.end(), widget);
  if (it == children_.end()) return;
  children_.erase(it);
  widget->unparent();
  for (auto& day : days_)
    if (day == widget) day = nullptr;
  if (pill_ == widget) pill_ = nullptr;
  if (sharpText_ == widget) sharpText_ = nullptr;
  queue_resize();
}

// G_TYPE_NONE reports that this container accepts no further children of any type.
GType DashboardDayDisplayWidget::child_type_vfunc() const { return G_TYPE_NONE; }

// Width and height do not depend on each other, so the for-width and for-height variants below
// just return the plain values.
Gtk::SizeRequestMode DashboardDayDisplayWidget::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void DashboardDayDisplayWidget::get_preferred_width_vfunc(int& minimum, int& natural) const {
  int pillWidth = 0;
  if (pill_) {
    int pillMin = 0, pillNat = 0;
    pill_->get_preferred_width(pillMin, pillNat);
    pillWidth = pillMin;
  }
  // The pill's minimum wins only when it is wider than the five boxes: 5 × 45 = 225, so a pill of
  // 260 gives 260.
  minimum = natural = std::max(5 * kDayWidth, pillWidth);
}

void DashboardDayDisplayWidget::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = kHeight;
}

void DashboardDayDisplayWidget::get_preferred_height_for_width_vfunc(int, int& minimum,
                                                                     int& natural) const {
  minimum = natural = kHeight;
}

void DashboardDayDisplayWidget::get_preferred_width_for_height_vfunc(int, int& minimum,
                                                                     int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

// The child's natural width is clamped to the area, its height is asked for that width, and the
// result is centred. For example, an area at (0,0) of 300×50 and a 200×30 child give (50,10)
// 200×30.
void DashboardDayDisplayWidget::placeCentred(Gtk::Widget& child, const Gtk::Allocation& area) {
  int minW = 0, natW = 0, minH = 0, natH = 0;
  child.get_preferred_width(minW, natW);
  int width = std::min(natW, area.get_width());
  child.get_preferred_height_for_width(width, minH, natH);
  int height = std::min(natH, area.get_height());
  Gtk::Allocation a(area.get_x() + (area.get_width() - width) / 2,
                    area.get_y() + (area.get_height() - height) / 2, width, height);
  child.size_allocate(a);
}

void DashboardDayDisplayWidget::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  // Space evenly: the same gap before, between and after the five boxes.
  const int count = static_cast<int>(days_.size());
  // For width 345 the gap is (345 − 225) / 6 = 20, so the boxes start at 20, 85, 150, 215 and 280
  // and the last ends 20 before the edge. Below 225 the gap is 0 and the boxes sit side by side
  // from the left edge.
  const double gap =
      std::max(0.0, (allocation.get_width() - count * kDayWidth) / static_cast<double>(count + 1));
  for (int i = 0; i < count; ++i) {
    Gtk::Widget* day = days_[static_cast<std::size_t>(i)];
    if (!day) continue;
    // Ask first: GTK wants a size request before every allocation.
    int minW = 0, natW = 0;
    day->get_preferred_width(minW, natW);
    int x = allocation.get_x() + static_cast<int>(std::lround(gap * (i + 1) + kDayWidth * i));
    // Each box gets exactly kDayWidth × kHeight, whatever it asked for.
    Gtk::Allocation a(x, allocation.get_y(), kDayWidth, kHeight);
    day->size_allocate(a);
  }
  if (pill_) placeCentred(*pill_, allocation);
  if (sharpText_) placeCentred(*sharpText_, allocation);
}

bool DashboardDayDisplayWidget::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // On weekdays the container's default drawing paints the children normally.
  if (!_isWeekend) return Gtk::Container::on_draw(cr);
  drawBlurred(cr);
  if (sharpText_) propagate_draw(*sharpText_, cr);
  return false;
}

void DashboardDayDisplayWidget::drawBlurred(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  // A zero-sized image surface can't be created, so an unallocated widget draws nothing.
  if (width <= 0 || height <= 0) return;
  const int scale = get_scale_factor();

  // Render the row and the pill offscreen at device resolution, blur the
  // pixels, and paint the result clipped to the strip.
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width * scale, height * scale);
  // The device scale lets the children draw in widget coordinates while the pixels are stored at
  // device resolution.
  cairo_surface_set_device_scale(surface->cobj(), scale, scale);
  {
    // The scope ends the offscreen context before the pixels are read.
    auto offscreen = Cairo::Context::create(surface);
    for (Gtk::Widget* day : days_)
      if (day) propagate_draw(*day, offscreen);
    if (pill_) propagate_draw(*pill_, offscreen);
  }
  // Flushing before the raw access and calling mark_dirty after it keep Cairo's view of the pixels
  // in step with the blur written into them.
  surface->flush();
  // Sigma is given in device pixels, so at scale 2 the blur uses 3 × 2 = 6.
  toolkit::gaussianBlur(surface->get_data(), surface->get_width(), surface->get_height(),
                        surface->get_stride(), kBlurSigma * scale);
  surface->mark_dirty();

  cr->save();
  // The clip keeps the blur's spread within the strip.
  cr->rectangle(0, 0, width, height);
  cr->clip();
  cr->set_source(surface, 0, 0);
  cr->paint();
  cr->restore();
}

}  // namespace pennalo
