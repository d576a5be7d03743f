// DashboardWrapperScreen: the page of "/dashboard". It lays the navigation
// drawer (NavbarFragment) and the dashboard panel (DashboardScreen) on top
// of each other, and rebuilds on every DashboardDrawerCubit state.
//
// With W the width of the window (the page fills it):
//  - open = W ≥ 768 or the drawer state is DashboardDrawerOpened, so a
//    wide window always shows the drawer;
//  - layers, bottom to top: the drawer column (260 wide, scrollable); a fade
//    over its lowest 150 pixels (the secondary colour from transparent to
//    opaque at 70 %, letting taps through when W < 768); the badge
//    "Version 4.0.8" centred at the bottom of the drawer column; the panel;
//  - the panel moves over 400 ms (ease-in-out-circular) to a left edge of
//    260, a scale of 0.95 and rounded corners of radius 24 (content
//    clipped) when open, and back to 0, 1.0 and square corners otherwise;
//    it is as wide as the window, less 260 when W ≥ 768, and as high;
//  - the page background moves over 400 ms to the secondary colour when
//    open, to the primary colour otherwise;
//  - while open, a tap on the panel closes the drawer; when also W < 768
//    the panel's own controls get no taps at all, so that tap only closes
//    the drawer. From W ≥ 768 on the controls always take their taps.
// One threshold for all of it: a window of exactly 768 is wide. (The panel
// in its wide form has no menu icon, so a drawer that followed the holder
// there could never be opened.)
//
// The scale is realised by laying the panel out in a box of 95 % of its
// size, centred where the full-size panel would be: GTK 3 cannot transform
// a widget tree, and this keeps every control where it is drawn.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/dates/clock.h"
#include "toolkit/navigator.h"
#include "toolkit/shortcuts.h"
#include "toolkit/state_view.h"
#include "ui/screens/dashboard/dashboard_slots.h"
#include "ui/widgets/dashboard/dashboard_animation.h"

namespace pennalo {

class UserCubit;
class DashboardDrawerCubit;
class DashboardDrawerState;
class DashboardScreen;
class NavbarFragment;

class DashboardWrapperScreen : public Gtk::Overlay, public toolkit::ShortcutTarget {
 public:
  static constexpr int kBreakpoint = 768;
  static constexpr int kDrawerWidth = 260;
  static constexpr int kFadeHeight = 150;
  static constexpr double kOpenScale = 0.95;
  static constexpr double kOpenRadius = 24;
  static constexpr std::chrono::milliseconds kDuration{400};
  // "Version " and the project's version (build_config::kAppVersion).
  static std::string versionText();

  DashboardWrapperScreen(UserCubit& userCubit, DashboardDrawerCubit& drawer, DashboardSlots slots,
                         const Clock& clock);
  // Reads the holders from the root view.
  explicit DashboardWrapperScreen(DashboardSlots slots = {}, const Clock& clock = Clock::system());
  ~DashboardWrapperScreen() override;

  // Whether the drawer is on screen (not completely under the panel).
  bool drawerShown() const { return drawerColumn_.get_child_visible(); }

  // The layout as decided for the current width and drawer state.
  int windowWidth() const { return windowWidth_; }
  bool isOpen() const { return open_; }
  // Whether the panel's controls are shut off (open and W < 768).
  bool panelControlsBlocked() const;
  bool isAnimating() const { return panelAnimation_.isAnimating(); }

  // F10/Ctrl+M: opens or closes the drawer through its holder. A wide
  // window always shows the drawer: then nothing happens.
  bool toggleDrawer() override;

  DashboardScreen& panel() { return *panel_; }
  NavbarFragment& navbar() { return *navbar_; }
  // The panel's frame: where it is laid out and how round its corners are.
  Gtk::Widget& panelFrame() { return panelFrame_; }
  double panelRadius() const;

 protected:
  void on_realize() override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  // The panel's frame: clips the panel to its rounded corners, paints the
  // page colour behind it and takes the taps that close the drawer.
  class PanelFrame : public Gtk::EventBox {
   public:
    explicit PanelFrame(DashboardWrapperScreen& owner);

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    bool on_button_press_event(GdkEventButton* event) override;
    bool on_button_release_event(GdkEventButton* event) override;

   private:
    DashboardWrapperScreen& owner_;
    bool pressed_ = false;
  };

  class Fade : public Gtk::EventBox {
   public:
    Fade();

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  };

  // Decides open/narrow/wide for `width` and the drawer's state, and moves
  // the animations towards it (at once for the first decision).
  void updateLayout(int width);
  void showDrawerWhileUncovered();
  bool on_child_position(Gtk::Widget* child, Gdk::Rectangle& rectangle);
  void on_panel_tapped();

  DashboardDrawerCubit& drawer_;
  std::optional<toolkit::StateReaction<DashboardDrawerState>> reaction_;

  Gtk::Box drawerColumn_;
  Gtk::ScrolledWindow drawerScroller_;
  Gtk::Box drawerContent_;
  NavbarFragment* navbar_;
  Fade fade_;
  Gtk::Box versionBadge_;
  Gtk::Label versionLabel_;
  PanelFrame panelFrame_;
  DashboardScreen* panel_;

  DashboardAnimation panelAnimation_;
  DashboardAnimation backgroundAnimation_;
  int windowWidth_ = 0;
  bool decided_ = false;
  bool open_ = false;
  sigc::connection pendingUpdate_;
};

// The page of "/dashboard" for the route table. The slots are where later
// features plug in their cards and the avatar; `clock` feeds the week strip.
toolkit::Page makeDashboardWrapperScreen(DashboardSlots slots = {},
                                         const Clock& clock = Clock::system());

}  // namespace pennalo
