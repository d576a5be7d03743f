/*
 * Stacks the navigation drawer, a fade over its bottom, a version badge and the dashboard panel in
 * one Gtk::Overlay, and moves the panel between a full-size closed form and a shrunken, shifted,
 * rounded open form. updateLayout is the one place that decides open, narrow or wide. It runs on
 * realize, from an idle callback that on_size_allocate queues after a width change, and on every
 * drawer state, and it drives two DashboardAnimation values. on_child_position reads the panel
 * animation to place the frame, PanelFrame::on_draw reads it through panelRadius for the corner
 * clip, and on_draw reads the background animation to blend the page colour.
 */
#include "ui/screens/dashboard/dashboard_wrapper_screen.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "constants/build_config.h"
#include "data/state/dashboard_drawer/dashboard_drawer_cubit.h"
#include "data/state/user/user_cubit.h"
#include "toolkit/controls.h"
#include "toolkit/curves.h"
#include "toolkit/error_boundary.h"
#include "toolkit/root_view.h"
#include "ui/fragments/navbar_fragment.h"
#include "ui/resources/theme_manager.h"
#include "ui/screens/dashboard/dashboard_screen.h"

namespace pennalo {

namespace {

// Built once on the first call (function-local static) and reused by every paint in this file.
const ThemeData& theme() {
  static const ThemeData data = ThemeManager::generateTheme();
  return data;
}

// Converts a Color's 0–255 channels to Cairo's 0–1 range; opacity multiplies the colour's own
// alpha, so alpha 255 with opacity 0.5 gives 0.5.
void setSource(const Cairo::RefPtr<Cairo::Context>& cr, Color colour, double opacity = 1.0) {
  cr->set_source_rgba(colour.red() / 255.0, colour.green() / 255.0, colour.blue() / 255.0,
                      colour.alpha() / 255.0 * opacity);
}

// Linear blend per ARGB channel, rounded to the nearest integer: t = 0 gives from, t = 1 gives to;
// red 200 towards 100 at t = 0.25 gives 200 + (100 − 200) × 0.25 = 175.
Color mix(Color from, Color to, double t) {
  auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return Color::fromArgb(channel(from.alpha(), to.alpha()), channel(from.red(), to.red()),
                         channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// The drawer lies on the page's own (animated) background; the theme gives
// scrolled windows and viewports the page colour, so these two are cleared.
void clearBackground(Gtk::Widget& widget) {
  // One provider is shared by every widget cleared here; one step above application priority, so
  // it wins over the theme's application-level rules.
  static const Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data("* { background-color: transparent; background-image: none; }");
    return css;
  }();
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double r) {
  // The radius is capped at half the shorter side, so a 40 × 30 box with r = 24 gets r = 15. A
  // radius of zero or less, as for a closed panel, falls back to a plain rectangle.
  r = std::min({r, w / 2, h / 2});
  if (r <= 0) {
    cr->rectangle(0, 0, w, h);
    return;
  }
  // A new sub-path keeps the first arc from being joined to any current point. The arcs run
  // clockwise from the top-right corner, and Cairo draws the straight edges between one arc's end
  // and the next arc's start.
  cr->begin_new_sub_path();
  cr->arc(w - r, r, r, -M_PI / 2, 0);
  cr->arc(w - r, h - r, r, 0, M_PI / 2);
  cr->arc(r, h - r, r, M_PI / 2, M_PI);
  cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

}  // namespace

// --- PanelFrame -------------------------------------------------------------

DashboardWrapperScreen::PanelFrame::PanelFrame(DashboardWrapperScreen& owner) : owner_(owner) {
  // Without its own visible window the frame draws into the parent's; the button masks are still
  // needed for the press and release handlers. The child starts above, so the panel's controls get
  // taps first until updateLayout changes that.
  set_visible_window(false);
  set_above_child(false);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  get_style_context()->add_class("dashboard-panel-frame");
}

bool DashboardWrapperScreen::PanelFrame::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->save();
  // The clip is set before painting, so both the primary colour behind the panel and the children
  // drawn by the base class are cut at the rounded corners; save/restore keeps the clip from
  // reaching later drawing.
  roundedRectangle(cr, get_allocated_width(), get_allocated_height(), owner_.panelRadius());
  cr->clip();
  setSource(cr, theme().colorScheme.primary);
  cr->paint();
  Gtk::EventBox::on_draw(cr);
  cr->restore();
  return false;
}

bool DashboardWrapperScreen::PanelFrame::on_button_press_event(GdkEventButton* event) {
  // Only presses that no control of the panel took arrive here (or every
  // press, while the controls are shut off).
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return false;
  // pressed_ ties a release to a press that reached this frame, so a release after a press taken
  // by a panel control is not a tap. Returning open_ consumes the press only while the drawer is
  // open.
  pressed_ = true;
  return owner_.open_;
}

bool DashboardWrapperScreen::PanelFrame::on_button_release_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || !pressed_) return false;
  pressed_ = false;
  toolkit::guard([this] { owner_.on_panel_tapped(); });
  return owner_.open_;
}

// --- Fade -------------------------------------------------------------------

DashboardWrapperScreen::Fade::Fade() {
  // Drawn into the page's window, so the badge added after it lies on top;
  // the invisible window only takes the taps while the fade blocks them.
  set_visible_window(false);
}

// Transparent at the top and opaque from 70 % of the height down: with the 150-pixel fade, the
// lowest 45 pixels (150 × 0.3) are solid.
bool DashboardWrapperScreen::Fade::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const Color secondary = theme().colorScheme.secondary;
  auto gradient = Cairo::LinearGradient::create(0, 0, 0, get_allocated_height());
  gradient->add_color_stop_rgba(0.0, secondary.red() / 255.0, secondary.green() / 255.0,
                                secondary.blue() / 255.0, 0.0);
  gradient->add_color_stop_rgba(0.7, secondary.red() / 255.0, secondary.green() / 255.0,
                                secondary.blue() / 255.0, 1.0);
  cr->set_source(gradient);
  cr->paint();
  return false;
}

// --- DashboardWrapperScreen -------------------------------------------------

DashboardWrapperScreen::DashboardWrapperScreen(DashboardSlots slots, const Clock& clock)
    : DashboardWrapperScreen(toolkit::read<UserCubit>(), toolkit::read<DashboardDrawerCubit>(),
                             std::move(slots), clock) {}

DashboardWrapperScreen::DashboardWrapperScreen(UserCubit& userCubit, DashboardDrawerCubit& drawer,
                                               DashboardSlots slots, const Clock& clock)
    : drawer_(drawer),
      drawerColumn_(Gtk::ORIENTATION_HORIZONTAL),
      drawerContent_(Gtk::ORIENTATION_VERTICAL),
      navbar_(Gtk::make_managed<NavbarFragment>()),
      versionLabel_(versionText()),
      panelFrame_(*this),
      panel_(Gtk::make_managed<DashboardScreen>(userCubit, drawer, std::move(slots), clock)),
      panelAnimation_(*this, kDuration, toolkit::curves::easeInOutCirc,
                      [this] {
                        // Each tick rechecks whether the drawer is uncovered, so a closing drawer
                        // leaves the screen only once the value reaches 0. It also requeues the
                        // allocation, because on_child_position computes the panel's rectangle
                        // from this value; the background animation needs only a redraw.
                        showDrawerWhileUncovered();
                        queue_allocate();
                      }),
      backgroundAnimation_(*this, kDuration, toolkit::curves::linear, [this] { queue_draw(); }) {
  get_style_context()->add_class("dashboard-wrapper");

  // Bottom layer: the drawer, scrollable, with room at its end so the last
  // entries can be scrolled out from under the fade.
  drawerContent_.pack_start(*navbar_, Gtk::PACK_SHRINK);
  drawerContent_.set_margin_bottom(kFadeHeight);
  drawerScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  drawerScroller_.set_size_request(kDrawerWidth, -1);
  drawerScroller_.add(drawerContent_);
  clearBackground(drawerScroller_);
  // add() wrapped the non-scrollable box in a viewport, which the theme paints too, so that
  // viewport can only be cleared after this point.
  if (Gtk::Widget* viewport = drawerScroller_.get_child()) clearBackground(*viewport);
  drawerColumn_.pack_start(drawerScroller_, Gtk::PACK_SHRINK);
  add(drawerColumn_);

  // Overlays stack in the order added: fade, then badge, then the panel frame on top.
  add_overlay(fade_);
  versionLabel_.get_style_context()->add_class("label-small");
  versionLabel_.get_style_context()->add_class("text-white");
  versionLabel_.set_margin_start(10);
  versionLabel_.set_margin_end(10);
  versionLabel_.set_margin_top(4);
  versionLabel_.set_margin_bottom(4);
  versionBadge_.get_style_context()->add_class("bg-primary");
  versionBadge_.get_style_context()->add_class("radius-6");
  versionBadge_.pack_start(versionLabel_, Gtk::PACK_SHRINK);
  add_overlay(versionBadge_);
  set_overlay_pass_through(versionBadge_, true);

  panelFrame_.add(*panel_);
  add_overlay(panelFrame_);
  toolkit::setAccessibleName(panelFrame_, "Dashboard");

  // Connected before the default handler; returning true there fixes a child's rectangle.
  signal_get_child_position().connect(
      sigc::mem_fun(*this, &DashboardWrapperScreen::on_child_position), false);

  // If a state arrives before the first width is known, windowWidth_ is still 0 and the decision
  // is the narrow one until on_realize or an allocation supplies the width.
  reaction_.emplace(drawer_, [this](const toolkit::StatePtr<DashboardDrawerState>&) {
    // Every drawer state rebuilds the page: the layout follows the new
    // state, and the panel's week strip is made anew.
    updateLayout(windowWidth_);
    panel_->refreshDayDisplay();
  });
  show_all_children();
}

std::string DashboardWrapperScreen::versionText() {
  return std::string("Version ") + build_config::kAppVersion;
}

// Disconnecting the queued idle callback keeps it from calling updateLayout on a destroyed page.
DashboardWrapperScreen::~DashboardWrapperScreen() { pendingUpdate_.disconnect(); }

void DashboardWrapperScreen::showDrawerWhileUncovered() {
  // A closed drawer lies completely under the panel: taken off the screen,
  // its mascot asks for no frames and Tab does not walk its entries.
  const bool uncovered = open_ || panelAnimation_.value() > 0;
  for (Gtk::Widget* layer :
       {static_cast<Gtk::Widget*>(&drawerColumn_), static_cast<Gtk::Widget*>(&fade_),
        static_cast<Gtk::Widget*>(&versionBadge_)}) {
    if (layer->get_child_visible() != uncovered) layer->set_child_visible(uncovered);
  }
}

bool DashboardWrapperScreen::panelControlsBlocked() const {
  // Open alone is not enough: a wide window is always open, yet its controls stay usable.
  return open_ && windowWidth_ < kBreakpoint;
}

// 0 when closed, 24 when open, 12 halfway through the animation.
double DashboardWrapperScreen::panelRadius() const { return kOpenRadius * panelAnimation_.value(); }

void DashboardWrapperScreen::on_realize() {
  Gtk::Overlay::on_realize();
  // Decide before the first allocation, from the window the page is shown
  // in, so the first frame already has the right layout.
  int width = 0;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    width = window->get_allocated_width();
    // A toplevel not yet allocated reports a width of 1 or less, so its requested size is used
    // instead.
    if (width <= 1) {
      int height = 0;
      window->get_size(width, height);
    }
  }
  // With no usable width, the first decision waits for on_size_allocate.
  if (width > 0) updateLayout(width);
}

void DashboardWrapperScreen::updateLayout(int width) {
  windowWidth_ = width;
  const bool open = width >= kBreakpoint || drawer_.state()->is<DashboardDrawerOpened>();
  const bool first = !decided_;
  decided_ = true;
  open_ = open;
  // The first decision jumps both animations to their end, so the page appears in place; later
  // ones run them forward or backward.
  if (first) {
    panelAnimation_.jumpTo(open ? 1.0 : 0.0);
    backgroundAnimation_.jumpTo(open ? 1.0 : 0.0);
  } else if (open) {
    panelAnimation_.forward();
    backgroundAnimation_.forward();
  } else {
    panelAnimation_.reverse();
    backgroundAnimation_.reverse();
  }
  // On a narrow window taps pass through the fade to the drawer entries beneath; on a wide one the
  // fade takes them.
  set_overlay_pass_through(fade_, width < kBreakpoint);
  showDrawerWhileUncovered();
  // With the frame above its child, every tap inside the panel goes to PanelFrame first, so while
  // open and narrow a tap only closes the drawer.
  panelFrame_.set_above_child(panelControlsBlocked());
  panel_->setWindowWidth(width);
  queue_allocate();
  queue_draw();
}

void DashboardWrapperScreen::on_size_allocate(Gtk::Allocation& allocation) {
  const int width = allocation.get_width();
  // !decided_ makes the first allocation trigger a decision even when on_realize found no width.
  if (!decided_ || width != windowWidth_) {
    // The window changed size. The panel may have to change between its
    // narrow and wide form, which changes the widget tree; that must not
    // happen in the middle of an allocation, so it follows right after.
    if (!pendingUpdate_.connected()) {
      // At most one update is pending; it reads the width when it runs, so several allocations
      // before idle end in one decision for the latest width. High-idle priority runs ahead of
      // GTK's redraw, so the new layout lands before the next frame.
      pendingUpdate_ = Glib::signal_idle().connect(
          [this] {
            toolkit::guard([this] { updateLayout(get_allocated_width()); });
            return false;
          },
          Glib::PRIORITY_HIGH_IDLE);
    }
  }
  Gtk::Overlay::on_size_allocate(allocation);
}

bool DashboardWrapperScreen::on_child_position(Gtk::Widget* child, Gdk::Rectangle& rectangle) {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  if (child == &fade_) {
    // The bottom-left 260 × 150 of the page; at a height of 800 it starts at y = 650.
    rectangle = Gdk::Rectangle(0, height - kFadeHeight, kDrawerWidth, kFadeHeight);
    return true;
  }
  if (child == &versionBadge_) {
    int minW = 0, natW = 0, minH = 0, natH = 0;
    versionBadge_.get_preferred_width(minW, natW);
    versionBadge_.get_preferred_height_for_width(natW, minH, natH);
    // The badge at its natural size, centred across the 260-wide drawer column, 16 pixels above
    // the bottom.
    rectangle = Gdk::Rectangle((kDrawerWidth - natW) / 2, height - natH - 16, natW, natH);
    return true;
  }
  if (child == &panelFrame_) {
    // The panel's geometry follows its animation; the narrowing for wide
    // windows follows the width at once.
    const double t = panelAnimation_.value();
    // Example: W = 1000, height 800, fully open (t = 1): panelWidth 740, scale 0.95, left 260,
    // giving x = lround(260 + 18.5) = 279, y = 20, width 703, height 760. Closed (t = 0) the panel
    // fills the window from x = 0.
    const double panelWidth = width - (width >= kBreakpoint ? kDrawerWidth : 0);
    const double scale = 1.0 - (1.0 - kOpenScale) * t;
    const double left = kDrawerWidth * t;
    int minW = 0, natW = 0, minH = 0, natH = 0;
    panelFrame_.get_preferred_width(minW, natW);
    panelFrame_.get_preferred_height(minH, natH);
    rectangle = Gdk::Rectangle(static_cast<int>(std::lround(left + panelWidth * (1 - scale) / 2)),
                               static_cast<int>(std::lround(height * (1 - scale) / 2)),
                               static_cast<int>(std::lround(panelWidth * scale)),
                               static_cast<int>(std::lround(height * scale)));
    return true;
  }
  // Any other overlay child gets GTK's default placement.
  return false;
}

bool DashboardWrapperScreen::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Painted before the children: primary when closed, secondary when open, the mix in between.
  setSource(cr, mix(theme().colorScheme.primary, theme().colorScheme.secondary,
                    backgroundAnimation_.value()));
  cr->paint();
  return Gtk::Overlay::on_draw(cr);
}

void DashboardWrapperScreen::on_panel_tapped() {
  // A tap while closed changes nothing.
  if (open_) drawer_.closeDrawer();
}

bool DashboardWrapperScreen::toggleDrawer() {
  // A wide window always shows the drawer, so the holder is left alone and false is returned;
  // otherwise the holder toggles and its reaction re-lays out the page.
  if (windowWidth_ >= kBreakpoint) return false;
  drawer_.toggle();
  return true;
}

toolkit::Page makeDashboardWrapperScreen(DashboardSlots slots, const Clock& clock) {
  return toolkit::makePage<DashboardWrapperScreen>(std::move(slots), clock);
}

}  // namespace pennalo
