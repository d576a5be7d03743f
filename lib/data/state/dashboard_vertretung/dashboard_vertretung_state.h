// The states of DashboardVertretungCubit: the one day of the substitution
// plan that the dashboard card shows. They compare by identity, so every
// choice reaches the card.
#pragma once

#include <utility>

#include "async/state.h"
#include "data/pennalomodels/vertretung_model.h"

namespace pennalo {

class DashboardVertretungState : public async::State {};

// No plan has arrived yet.
class DashboardVertretungInitial : public DashboardVertretungState {};

// The plan has the wanted day: `tag` (which may have no entries).
class DashboardVertretungVertretung : public DashboardVertretungState {
 public:
  explicit DashboardVertretungVertretung(VertretungsTagModel tag) : tag(std::move(tag)) {}
  const VertretungsTagModel tag;
};

// None of the plan's three days is the wanted day.
class DashboardVertretungNoVertretung : public DashboardVertretungState {};

}  // namespace pennalo
