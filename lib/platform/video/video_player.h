// A video player for one network address, on GStreamer's playbin.
//
// The picture is decoded in time and dropped (no window shows it); the sound
// goes to the default audio output. The player's value is its playback
// position: listeners are called on the loop whenever the reported position
// changes. While playing, the position is read every 100 ms. At the end of
// the video the player rewinds to the start and pauses, so it reports the
// position zero once more.
//
// HTTPS sources check the server against the trust given at construction.
// Everything runs on the loop thread; the pipeline is released with the
// player. GStreamer lives in the module libpennalo_video.so
// (video_backend.h), loaded by the first initialize() of the run; a module
// that cannot be loaded fails it like a missing media framework.
#pragma once

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/completer.h"
#include "async/task.h"
#include "platform/http/trust_store.h"

namespace pennalo::platform {

class VideoPipeline;

// The address cannot be played (no connection, no such file, a format
// without a decoder, no media framework) or the player was released first.
class VideoPlayerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class VideoPlayer {
 public:
  using Listener = std::function<void()>;
  using ListenerId = std::uint64_t;

  // Creates the player; nothing is loaded before initialize().
  VideoPlayer(std::string uri, http::TrustStore trust);
  ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  // Loads the video up to its first frame. Completes from the loop once it
  // can play; fails with VideoPlayerError when it cannot, or when the player
  // is released before. Call once.
  async::Task<void> initialize();

  // Starts (or resumes) playback; does nothing before initialize() has
  // completed.
  async::Task<void> play();

  // Listeners run in the order they were added. A listener may remove
  // itself, or any other, while it runs.
  ListenerId addListener(Listener listener);
  void removeListener(ListenerId id);
  std::size_t listenerCount() const { return listeners_.size(); }

  const std::string& uri() const { return uri_; }
  bool isInitialized() const { return initialized_; }
  bool isPlaying() const { return playing_; }
  std::chrono::milliseconds position() const { return position_; }

  // Whether the video module is mapped into this process.
  static bool moduleMapped();

 private:
  static gboolean onPositionTick(gpointer self);
  void onAsyncDone();
  void onError(std::string why);
  void failInitialization(std::string why);
  void reachedTheEnd();
  void readPosition();
  void setPosition(std::chrono::milliseconds position);
  void startPolling();
  void stopPolling();

  std::string uri_;
  http::TrustStore trust_;
  std::unique_ptr<VideoPipeline> pipeline_;
  guint positionTimer_ = 0;
  std::unique_ptr<async::Completer<void>> initializing_;
  bool initialized_ = false;
  bool playing_ = false;
  std::chrono::milliseconds position_{0};
  struct Entry {
    ListenerId id;
    Listener listener;
  };
  std::vector<Entry> listeners_;
  ListenerId nextListener_ = 1;
  // Expires with the player, so a listener that releases it ends the round.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace pennalo::platform
