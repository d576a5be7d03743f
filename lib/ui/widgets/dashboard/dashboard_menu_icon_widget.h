// DashboardMenuIconWidget: the drawer button of the narrow dashboard. A
// 32.4-pixel icon, drawn with Cairo, that morphs from a menu mark (three
// bars) into a close mark as its animation runs from 0 to 1 (400 ms,
// ease-in-out-quadratic), in a tappable area with corners of radius 12.
//
// A tap calls DashboardDrawerCubit::toggle. The icon follows the drawer's
// states: DashboardDrawerOpened runs the animation forward,
// DashboardDrawerClosed runs it in reverse, DashboardDrawerInitial changes
// nothing. A new icon starts at the mark of the drawer's current flag, so
// one built while the drawer is open shows the close mark. The accessible
// name says what a tap does ("Menü öffnen" / "Menü schließen").
//
// The drawer holder must outlive the widget.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/widget.h>

#include <chrono>
#include <optional>

#include "toolkit/fixed_square.h"
#include "toolkit/state_view.h"
#include "ui/widgets/dashboard/dashboard_animation.h"

namespace pennalo {

class DashboardDrawerCubit;
class DashboardDrawerState;

class DashboardMenuIconWidget : public Gtk::Button {
 public:
  static constexpr double kIconSize = 32.4;
  static constexpr std::chrono::milliseconds kDuration{400};

  explicit DashboardMenuIconWidget(DashboardDrawerCubit& drawer);
  // Reads the drawer holder from the root view.
  DashboardMenuIconWidget();
  ~DashboardMenuIconWidget() override;

  // The morph's animation: 0 = menu mark, 1 = close mark.
  const DashboardAnimation& animation() const { return animation_; }

 private:
  // The icon itself; draws the morph at the animation's curved value. It has
  // no window of its own, so a click on it reaches the button.
  class Morph : public toolkit::FixedSquare<> {
   public:
    explicit Morph(const DashboardAnimation& animation);

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

   private:
    const DashboardAnimation& animation_;
  };

  void updateAccessibleName();

  DashboardDrawerCubit& drawer_;
  DashboardAnimation animation_;
  Morph morph_;
  std::optional<toolkit::StateReaction<DashboardDrawerState>> reaction_;
};

}  // namespace pennalo
