/*
 * Drives VideoPlayer with the demo videos the build makes, from file URIs and from a loopback
 * HTTPS server pinned to the development CA. Each test builds a player from a URI and a trust
 * store, awaits initialize() and then play(), and watches listener calls, position() and
 * isPlaying() while the main loop runs. The cases cover playing to the end, a listener removing
 * itself while it runs, the trust check on HTTPS, failing sources after which play() must do
 * nothing, and destroying a player whose initialisation still waits on a silent server.
 */
#include "platform/video/video_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "async/task.h"
#include "async/timing.h"
#include "await_task.h"
#include "demo_video.h"
#include "isolated_environment.h"
#include "test_servers.h"

namespace pennalo::platform {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::demoVideo;
using testing::devCertDir;
using testing::fileUri;
using testing::readFileBytes;
using testing::runLoopUntil;

// Pinned to the CA that signed server.pem, so the loopback TestServer passes the check.
http::TrustStore devTrust() {
  return http::TrustStore::pinned(readFileBytes(devCertDir() / "ca.pem"));
}

// The player plays the whole video, reports the running position, and at the
// end rewinds and reports zero once more.
TEST(VideoPlayerTest, PlaysToTheEndAndReportsPositionZeroAgain) {
  VideoPlayer player(fileUri(demoVideo()), devTrust());
  std::vector<std::chrono::milliseconds> reported;
  // Records position() at every notification, so the vector traces the playback.
  player.addListener([&] { reported.push_back(player.position()); });

  await(player.initialize());
  EXPECT_TRUE(player.isInitialized());
  EXPECT_FALSE(player.isPlaying());
  EXPECT_TRUE(reported.empty()) << "loading is no change of the position";

  await(player.play());
  EXPECT_TRUE(player.isPlaying());
  // The wait ends at the first zero after playing starts, which is the rewind at the end.
  runLoopUntil([&] { return !reported.empty() && reported.back() == 0ms; }, 15s);

  ASSERT_GE(reported.size(), 3u);
  // The last entry is the rewind, so only the earlier ones must be positive and never decreasing.
  for (std::size_t i = 0; i + 1 < reported.size(); ++i) EXPECT_GT(reported[i], 0ms) << i;
  for (std::size_t i = 1; i + 1 < reported.size(); ++i) EXPECT_GE(reported[i], reported[i - 1]);
  // With at least three reports, the one before the rewind is the furthest position reached.
  EXPECT_GE(reported[reported.size() - 2], 2000ms) << "the 3 s video played (nearly) through";
  EXPECT_FALSE(player.isPlaying());
}

TEST(VideoPlayerTest, ListenersCanRemoveThemselvesWhileTheyRun) {
  VideoPlayer player(fileUri(demoVideo("anselm-korvin.ogv")), devTrust());
  int first = 0;
  int second = 0;
  VideoPlayer::ListenerId firstId = 0;
  // The lambda reads firstId by reference; notifications only begin after play(), when the
  // returned id is already stored.
  firstId = player.addListener([&] {
    ++first;
    player.removeListener(firstId);
  });
  player.addListener([&] { ++second; });
  await(player.initialize());
  await(player.play());
  // Two calls of the second listener prove a notification came after the first one removed itself,
  // so first stays at 1.
  runLoopUntil([&] { return second >= 2; }, 10s);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(player.listenerCount(), 1u);
}

// Served over HTTPS from loopback: the source checks the server against the
// player's trust.
TEST(VideoPlayerTest, HttpsSourceUsesThePlayersTrust) {
  testing::TestServer server(devCertDir() / "server.pem", devCertDir() / "server.key");
  auto bytes = readFileBytes(demoVideo());
  server.on("/videos/quark-quark.ogv",
            testing::reply(200, "video/ogg", std::string(bytes.begin(), bytes.end())));
  std::string url = server.origin() + "/videos/quark-quark.ogv";

  VideoPlayer trusted(url, devTrust());
  await(trusted.initialize());
  EXPECT_TRUE(trusted.isInitialized());

  auto dir = testing::freshDirectory("other-ca");
  testing::makeOtherCa(dir);
  // A freshly made CA that did not sign the server's certificate, so the connection must be
  // refused.
  VideoPlayer untrusted(url, http::TrustStore::pinned(readFileBytes(dir / "ca.pem")));
  EXPECT_THROW(await(untrusted.initialize()), VideoPlayerError);
  EXPECT_FALSE(untrusted.isInitialized());
}

TEST(VideoPlayerTest, AnAddressThatCannotBePlayedFailsTheInitialisation) {
  testing::TestServer server(devCertDir() / "server.pem", devCertDir() / "server.key");
  server.on("/kein-video", testing::reply(200, "text/plain", "Das ist kein Video."));
  struct Case {
    const char* what;
    std::string uri;
  } cases[] = {
      {"missing file", fileUri(testing::testHome() / "fehlt.ogv")},
      {"not a video", server.origin() + "/kein-video"},
      {"404", server.origin() + "/nirgends.ogv"},
      {"nobody listening", "https://127.0.0.1:" + std::to_string(testing::closedPort()) + "/v.ogv"},
  };
  // Each case uses a new player; after the failed initialize() the test still awaits play(), which
  // must neither start playback nor notify.
  for (const auto& c : cases) {
    VideoPlayer player(c.uri, devTrust());
    bool played = false;
    player.addListener([&] { played = true; });
    EXPECT_THROW(await(player.initialize()), VideoPlayerError) << c.what;
    await(player.play());
    EXPECT_FALSE(player.isPlaying()) << c.what;
    EXPECT_FALSE(played) << c.what;
  }
}

// Releasing the player while it still waits for a server that never answers
// ends the initialisation with an error instead of leaving it hanging.
TEST(VideoPlayerTest, ReleasingThePlayerEndsAPendingInitialisation) {
  testing::SilentSocket silent;
  auto player = std::make_unique<VideoPlayer>(
      "https://127.0.0.1:" + std::to_string(silent.port()) + "/video.ogv", devTrust());
  bool failed = false;
  auto waitForIt = [](VideoPlayer& p, bool& failed) -> async::Task<void> {
    try {
      co_await p.initialize();
    } catch (const VideoPlayerError&) {
      failed = true;
    }
  };
  // Not awaited, so the test can destroy the player while initialize() is suspended.
  async::startWithoutWaiting(waitForIt(*player, failed));
  // It gets as far as waiting for the server.
  silent.waitForConnection();
  EXPECT_FALSE(failed);
  player.reset();
  // The error reaches the coroutine through the main loop, not during reset().
  runLoopUntil([&] { return failed; });
}

}  // namespace
}  // namespace pennalo::platform
