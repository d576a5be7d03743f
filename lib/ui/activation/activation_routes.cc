/*
 * Opens routes requested from outside the window above the topmost dashboard, or keeps the newest
 * request in pending_ until a dashboard is pushed. As a navigator observer, didPush drops the
 * pending request on intro or login, or posts its opening to the loop. The shared alive_ flag lets
 * that posted task see whether this object still exists.
 */
#include "ui/activation/activation_routes.h"

#include <algorithm>
#include <utility>

#include "async/loop.h"
#include "data/router/route_names.h"

namespace pennalo {

ActivationRoutes::ActivationRoutes(toolkit::Navigator& navigator) : navigator_(navigator) {
  navigator_.addObserver(*this);
}

ActivationRoutes::~ActivationRoutes() {
  *alive_ = false;
  navigator_.removeObserver(*this);
}

void ActivationRoutes::open(const std::string& route) {
  auto names = navigator_.routeNames();
  // Searched from the top of the stack, so the topmost dashboard is found; names are optional
  // because pages may be unnamed.
  auto dashboard =
      std::find(names.rbegin(), names.rend(), std::optional<std::string>(routes::kDashboard));
  if (dashboard == names.rend()) {
    // A newer request overwrites an older waiting one.
    pending_ = route;
    return;
  }
  pending_.reset();
  // The current route is not pushed again when no dialog covers it.
  if (navigator_.openDialogCount() == 0 && navigator_.currentRouteName() == route) return;
  // Closes the dialogs, then the pages above the dashboard.
  while (navigator_.openDialogCount() > 0 || navigator_.currentRouteName() != routes::kDashboard)
    if (!navigator_.pop()) break;
  navigator_.push(route);
}

void ActivationRoutes::didPush(Gtk::Widget&, const std::optional<std::string>& name) {
  if (!pending_ || !name) return;
  if (*name == routes::kIntro || *name == routes::kLogin) {
    pending_.reset();
  } else if (*name == routes::kDashboard) {
    // Not while the navigator is still in its own push.
    async::post([this, alive = alive_] {
      if (!*alive || !pending_) return;
      std::string route = *std::exchange(pending_, std::nullopt);
      open(route);
    });
  }
}

void ActivationRoutes::didPop(Gtk::Widget&, const std::optional<std::string>&) {}

}  // namespace pennalo
