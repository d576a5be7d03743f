/*
 * Chooses the substitution-plan day for the dashboard card from each VertretungsplanDownloaded.
 * The constructor subscribes, setup() compares the three days with the wanted date, and close()
 * ends the subscription before closing the holder.
 */
#include "data/state/dashboard_vertretung/dashboard_vertretung_cubit.h"

#include <chrono>
#include <memory>

#include "data/state/vertretungsplan/vertretungsplan_cubit.h"

namespace pennalo {

DashboardVertretungCubit::DashboardVertretungCubit(VertretungsplanCubit& vertretungsplanCubit,
                                                   const Clock& clock)
    : Cubit(std::make_shared<DashboardVertretungInitial>()),
      vertretungsplanCubit_(vertretungsplanCubit),
      clock_(clock) {
  _vertretungStream =
      vertretungsplanCubit_.listen([this](const VertretungsplanCubit::StatePtr& state) {
        // Any other plan state leaves the current choice unchanged.
        if (state->is<VertretungsplanDownloaded>())
          setup(state->as<VertretungsplanDownloaded>().filteredResult);
      });
}

void DashboardVertretungCubit::setup(const VertretungsplanResult& plan) {
  DateTime wanted = clock_.now();
  // For example, at 18:30 on Monday the wanted date becomes Tuesday 18:30; isSameDay only compares
  // the calendar day.
  if (wanted.hour() >= kEveningHour) wanted = wanted.add(std::chrono::hours(24));
  // Checked in order, so tag1 wins over a later day with the same date.
  for (const VertretungsTagModel* tag : {&plan.tag1, &plan.tag2, &plan.tag3}) {
    if (SameDay::isSameDay(tag->datum, wanted)) {
      emit(std::make_shared<DashboardVertretungVertretung>(*tag));
      return;
    }
  }
  emit(std::make_shared<DashboardVertretungNoVertretung>());
}

void DashboardVertretungCubit::close() {
  _vertretungStream.cancel();
  Cubit::close();
}

}  // namespace pennalo
