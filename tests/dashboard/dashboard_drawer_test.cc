// DashboardDrawerCubit over a real UserCubit: the open flag and its states,
// and that any user state closes the drawer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/state/dashboard_drawer/dashboard_drawer_cubit.h"
#include "isolated_environment.h"
#include "user_session.h"

namespace pennalo {
namespace {

using pennalo::testing::drainLoop;
using pennalo::testing::UserSession;

std::string kindOf(const DashboardDrawerCubit::StatePtr& state) {
  if (state->is<DashboardDrawerOpened>()) return "Opened";
  if (state->is<DashboardDrawerClosed>()) return "Closed";
  if (state->is<DashboardDrawerInitial>()) return "Initial";
  return "?";
}

class DashboardDrawerTest : public ::testing::Test {
 protected:
  DashboardDrawerTest() : drawer(session.userCubit()) {
    subscription = drawer.listen([this](const auto& state) {
      seen.push_back(kindOf(state));
      objects.push_back(state.get());
    });
  }

  UserSession session;
  DashboardDrawerCubit drawer;
  async::Subscription subscription;
  std::vector<std::string> seen;
  std::vector<const DashboardDrawerState*> objects;
};

TEST_F(DashboardDrawerTest, ToggleAlternatesAndEveryCallIsItsOwnEmission) {
  EXPECT_EQ(kindOf(drawer.state()), "Initial");
  EXPECT_FALSE(drawer.isOpen());

  drawer.toggle();
  EXPECT_TRUE(drawer.isOpen());
  drawer.toggle();
  EXPECT_FALSE(drawer.isOpen());
  drawer.openDrawer();
  drawer.openDrawer();
  drawer.closeDrawer();
  drawer.closeDrawer();  // already closed: still emitted, and harmless
  drawer.toggle();       // the flag decides, not the last state
  drainLoop();

  EXPECT_EQ(seen, (std::vector<std::string>{"Opened", "Closed", "Opened", "Opened", "Closed",
                                            "Closed", "Opened"}));
  // States compare by identity: each emission is a new object.
  EXPECT_NE(objects[2], objects[3]);
  EXPECT_NE(objects[4], objects[5]);
}

TEST_F(DashboardDrawerTest, EveryUserStateClosesTheDrawer) {
  drawer.openDrawer();
  drainLoop();
  session.signIn(testing::demoUser("Tim Kaiser", "tim.kaiser", "10b"));
  drainLoop();
  EXPECT_FALSE(drawer.isOpen());
  EXPECT_EQ(kindOf(drawer.state()), "Closed");

  // A fresh sign-in request of the same account (UserLogInRequested) and a
  // switch to another account close it again.
  drawer.openDrawer();
  drainLoop();
  session.userCubit().reLogin();
  drainLoop();
  EXPECT_EQ(kindOf(drawer.state()), "Closed");

  drawer.openDrawer();
  drainLoop();
  session.signIn(testing::demoUser("Mia Vogel", "mia.vogel", "8c"), /*offline=*/true);
  drainLoop();
  EXPECT_EQ(kindOf(drawer.state()), "Closed");
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Opened", "Closed", "Opened", "Closed", "Opened", "Closed"}));
}

TEST_F(DashboardDrawerTest, AfterCloseUserStatesAndCallsEmitNothing) {
  drawer.close();
  EXPECT_TRUE(drawer.isClosed());
  drawer.openDrawer();
  session.signIn(testing::demoUser("Tim Kaiser", "tim.kaiser", "10b"));
  drainLoop();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(kindOf(drawer.state()), "Initial");
}

}  // namespace
}  // namespace pennalo
