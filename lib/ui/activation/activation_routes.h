// Routes asked for from outside the window (a clicked notification, through
// platform/activation) opened on the app's navigator.
//
// A route opens on top of the dashboard: pages and dialogs above the topmost
// dashboard are closed first, and a route already on top is not pushed a
// second time. While the start flow runs (no dashboard yet) the newest
// request waits and opens as soon as the dashboard is shown. When the start
// flow ends without a signed-in account instead (intro or login), the
// request is dropped: the app shows what it shows on any start without an
// account.
//
// Observes the navigator it is given, which must outlive it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "toolkit/navigator.h"

namespace pennalo {

class ActivationRoutes final : public toolkit::NavigatorObserver {
 public:
  explicit ActivationRoutes(toolkit::Navigator& navigator);
  ~ActivationRoutes() override;
  ActivationRoutes(const ActivationRoutes&) = delete;
  ActivationRoutes& operator=(const ActivationRoutes&) = delete;

  void open(const std::string& route);

  // The request waiting for the dashboard, if any.
  const std::optional<std::string>& pending() const { return pending_; }

  void didPush(Gtk::Widget& page, const std::optional<std::string>& name) override;
  void didPop(Gtk::Widget& page, const std::optional<std::string>& name) override;

 private:
  toolkit::Navigator& navigator_;
  std::optional<std::string> pending_;
  // Cleared on destruction: a posted opening finds out it came too late.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pennalo
