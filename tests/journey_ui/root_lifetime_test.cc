// Destroying the composition root while its holders wait: for a server that
// answers late (the plan and the Moodle session after a sign-in) and for
// one that never answers (the sign-in itself). Nothing of a holder runs on
// after the root is gone (under ASan a resumption into a destroyed holder is
// a use-after-free), the requests end (cancelled by the app itself: no
// debug line), and no error reaches crash reporting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_ui_fixture.h"
#include "platform/http/requests_in_flight.h"

namespace pennalo::journey {
namespace {

constexpr const char* kApi = "/api/pennalo/v3/index.php";

class RootLifetimeTest : public JourneyUiTest {};

TEST_F(RootLifetimeTest, DestroyingTheRootEndsWhatItsHoldersWaitFor) {
  // A late server: signs the account in, holds the two requests the sign-in
  // starts, and answers them only after the root is gone.
  storeAccount("anna");
  server_.hold(std::string(kApi) + "/vertretungsplan");
  server_.hold(std::string(kApi) + "/moodle/cookie");
  launch(Peer::server);
  pennalo::testing::runLoopUntil([&] { return server_.heldCount() == 2; });
  EXPECT_TRUE(holder<VertretungsplanCubit>().state()->is<VertretungsplanDownloading>());
  EXPECT_TRUE(holder<MoodleCookieCubit>().state()->is<MoodleCookieDownloading>());

  ::testing::internal::CaptureStdout();
  window_.remove();
  root_.reset();
  app_.reset();
  // The requests end unanswered (cancelled), and the late answer reaches
  // nobody.
  pennalo::testing::runLoopUntil([] { return http::requestsInFlight() == 0; });
  server_.answerHeld(testing::jsonReply(200, "{}"));
  pennalo::testing::runLoopUntil([&] { return server_.heldEnded() == 2; });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_THAT(reported_, ::testing::IsEmpty());
}

TEST_F(RootLifetimeTest, DestroyingTheRootWhileTheServerNeverAnswers) {
  storeAccount("anna");
  launch(Peer::silent);
  // The sign-in's request waits for a connection that is never answered.
  pennalo::testing::runLoopUntil([] { return http::requestsInFlight() > 0; });

  ::testing::internal::CaptureStdout();
  window_.remove();
  root_.reset();
  app_.reset();
  pennalo::testing::runLoopUntil([] { return http::requestsInFlight() == 0; });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_THAT(reported_, ::testing::IsEmpty());
}

}  // namespace
}  // namespace pennalo::journey
