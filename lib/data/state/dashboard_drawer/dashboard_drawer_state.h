// The states of DashboardDrawerCubit: whether the dashboard's navigation
// drawer is open. They carry no fields and compare by identity, so two
// openings in a row are two emissions (the menu icon simply replays its
// animation from where it stands).
#pragma once

#include "async/state.h"

namespace pennalo {

class DashboardDrawerState : public async::State {};

// Nothing happened yet; the drawer counts as closed.
class DashboardDrawerInitial : public DashboardDrawerState {};

// The drawer was opened.
class DashboardDrawerOpened : public DashboardDrawerState {};

// The drawer was closed.
class DashboardDrawerClosed : public DashboardDrawerState {};

}  // namespace pennalo
