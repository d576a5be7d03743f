// DashboardVertretungsplanWidget: the dashboard card with the student's
// substitutions of today, or of tomorrow in the evening.
//
//  - Heading (DashboardHeaderWidget): "Dein Vertretungsplan", or from 17:00
//    on "Dein morgiger Vertretungsplan"; its button opens "/vertretungsplan".
//  - Body, rebuilt on every DashboardVertretungCubit state: for a chosen day
//    with entries, one card per entry in the day's order (the subject, with
//    " | Entfall" in red for a cancelled lesson; "N. Stunde", with " | Raum "
//    and the room unless the room is empty or "---"; the remark after an
//    info icon when there is one), all within a MaxSizeContainer of at most
//    400 when the window is at least 768 wide. Otherwise a box 50 high with
//    the grey "Keine Vertretung für heute" ("morgen" in the evening).
//
// Heading and empty text follow the clock when the card is built; the day
// itself was chosen when the plan arrived (DashboardVertretungCubit). The
// card follows the width of its window by itself. The holder and the clock
// must outlive the card.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/state/dashboard_vertretung/dashboard_vertretung_state.h"
#include "platform/dates/clock.h"
#include "toolkit/state_view.h"
#include "ui/widgets/dashboard_header_widget.h"

namespace pennalo {

class DashboardVertretungCubit;

namespace toolkit {
class MaxSizeContainer;
}

class DashboardVertretungsplanWidget : public Gtk::Box {
 public:
  static constexpr int kBreakpoint = 768;
  static constexpr int kMaxCardWidth = 400;
  static constexpr int kEmptyHeight = 50;

  DashboardVertretungsplanWidget(DashboardVertretungCubit& dashboardVertretungCubit,
                                 const Clock& clock = Clock::system());
  // Reads the holder from the root view.
  explicit DashboardVertretungsplanWidget(const Clock& clock = Clock::system());

  bool isEvening() const { return evening_; }
  DashboardHeaderWidget& header() { return header_; }
  // The entries' container while entries are shown, else null.
  toolkit::MaxSizeContainer* entries() const { return entries_; }
  // The entry cards shown now, in order.
  std::vector<Gtk::Widget*> entryCards() const;
  // The empty text ("" while entries are shown).
  std::string emptyText() const;

  static std::string heading(bool evening);

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  Gtk::Widget* buildBody(const toolkit::StatePtr<DashboardVertretungState>& state);
  std::optional<int> maxWidthFor(int windowWidth) const;

  const bool evening_;
  // Set by buildBody, which the body's constructor already runs: declared
  // before it.
  toolkit::MaxSizeContainer* entries_ = nullptr;
  Gtk::Box* cardColumn_ = nullptr;
  Gtk::Label* emptyLabel_ = nullptr;
  int windowWidth_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  DashboardHeaderWidget header_;
  toolkit::StateView<DashboardVertretungState> body_;
};

}  // namespace pennalo
