// DashboardVertretungCubit: picks the day of the substitution plan that the
// dashboard card shows — today's, or from 17:00 on tomorrow's. It follows
// VertretungsplanCubit and chooses again from the filtered plan of every
// VertretungsplanDownloaded (whatever the screen's filter switch says); the
// choice is not revisited when the clock passes 17:00 or midnight.
//
// Created by the composition root; the plan holder and the clock must
// outlive it.
#pragma once

#include "async/cubit.h"
#include "data/api/models/vertretungsplan_result.h"
#include "data/state/dashboard_vertretung/dashboard_vertretung_state.h"
#include "platform/dates/clock.h"

namespace pennalo {

class VertretungsplanCubit;

class DashboardVertretungCubit : public async::Cubit<DashboardVertretungState> {
 public:
  // From this hour on (17:00) the dashboard looks at tomorrow.
  static constexpr int kEveningHour = 17;

  // Starts in DashboardVertretungInitial and subscribes to the plan states.
  explicit DashboardVertretungCubit(VertretungsplanCubit& vertretungsplanCubit,
                                    const Clock& clock = Clock::system());

  // The wanted date is now, or now plus 24 hours from 17:00 on. Emits
  // DashboardVertretungVertretung with the first of tag1, tag2, tag3 on that
  // calendar day, or DashboardVertretungNoVertretung when none is.
  void setup(const VertretungsplanResult& plan);

  // Cancels the subscription to the plan holder, then closes the holder.
  void close() override;

 private:
  VertretungsplanCubit& vertretungsplanCubit_;
  const Clock& clock_;
  async::Subscription _vertretungStream;
};

}  // namespace pennalo
