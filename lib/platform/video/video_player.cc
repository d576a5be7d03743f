/*
 * Drives one VideoPipeline from the loop and turns its events into the player's state and
 * position. initialize() loads the module and starts the framework on a worker, then creates the
 * pipeline and pauses it. The pipeline's async-done completes the initializing completer, and an
 * error before that fails it. play() starts a 100 ms GLib timeout that reads the position and
 * notifies listeners when it changes; the end of the stream or a later error removes the timer.
 * alive_ is watched by suspended coroutines and by the listener round, so both can tell that the
 * player was destroyed meanwhile.
 */
#include "platform/video/video_player.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "async/timing.h"
#include "platform/modules/module_loader.h"
#include "platform/video/video_backend.h"

namespace pennalo::platform {
namespace {

constexpr const char* kModuleName = "libpennalo_video.so";
constexpr guint kPositionIntervalMs = 100;

// The module's backend, loaded once per process; "" or the reason it
// cannot be loaded. Thread-safe.
VideoBackend* videoBackend(std::string& failure) {
  static std::once_flag once;
  static VideoBackend* backend = nullptr;
  static std::string loadFailure;
  // call_once runs the load once even when two workers race. A loader error is kept as text, so
  // every later caller gets the same reason and a null backend.
  std::call_once(once, [] {
    try {
      using Get = VideoBackend* (*)();
      // Resolves the module's entry point and calls it at once.
      backend = reinterpret_cast<Get>(loadModuleSymbol(kModuleName, "pennalo_video_backend"))();
    } catch (const std::exception& e) {
      loadFailure = e.what();
    }
  });
  failure = loadFailure;
  return backend;
}

// Loads the media framework once per process. Its first run scans the
// installed plug-ins, so it runs (with the module's loading) off the loop.
async::Task<VideoBackend*> loadMediaFramework() {
  static VideoBackend* loaded = nullptr;
  // loaded is set only after a successful start, so a failed start is tried again by the next
  // initialize().
  if (loaded != nullptr) co_return loaded;
  std::string failure = co_await async::runOnWorker([]() -> std::string {
    std::string why;
    VideoBackend* backend = videoBackend(why);
    // The framework's or the loader's reason; empty means the framework started.
    return backend != nullptr ? backend->startFramework() : why;
  });
  if (!failure.empty()) throw VideoPlayerError(failure);
  std::string ignored;
  // call_once has already run, so this only returns the stored pointer on the loop thread.
  loaded = videoBackend(ignored);
  co_return loaded;
}

}  // namespace

VideoPlayer::VideoPlayer(std::string uri, http::TrustStore trust)
    : uri_(std::move(uri)), trust_(std::move(trust)) {}

VideoPlayer::~VideoPlayer() {
  // Reset first so a suspended initialize() sees the player gone. The timer goes before the
  // pipeline so no tick reads a freed pipeline. A pending initialization is failed so its awaiter
  // resumes.
  alive_.reset();
  stopPolling();
  pipeline_.reset();
  if (initializing_ && !initializing_->isCompleted())
    initializing_->completeError(
        std::make_exception_ptr(VideoPlayerError("the player was released")));
}

bool VideoPlayer::moduleMapped() { return libraryMapped(kModuleName); }

async::Task<void> VideoPlayer::initialize() {
  // Only this weak copy tells the coroutine, after it resumes, whether `this` still exists.
  std::weak_ptr<int> alive = alive_;
  VideoBackend* backend = co_await loadMediaFramework();
  if (alive.expired()) throw VideoPlayerError("the player was released");
  if (pipeline_ != nullptr) throw std::logic_error("VideoPlayer::initialize called twice");

  VideoPipelineEvents events;
  events.onAsyncDone = [this] { onAsyncDone(); };
  events.onError = [this](std::string why) { onError(std::move(why)); };
  events.onEndOfStream = [this] { reachedTheEnd(); };
  pipeline_ = backend->createPipeline(uri_, trust_.database(), std::move(events));
  if (pipeline_ == nullptr) throw VideoPlayerError("GStreamer has no playbin or fakesink");

  // Created before pause() so an immediate failure or async-done can complete it; awaiting ready
  // rethrows the error set by failInitialization.
  initializing_ = std::make_unique<async::Completer<void>>();
  auto ready = initializing_->wait();
  if (!pipeline_->pause()) failInitialization("the video cannot be loaded");
  co_await ready;
  if (alive.expired()) throw VideoPlayerError("the player was released");
}

async::Task<void> VideoPlayer::play() {
  // Does nothing before the first frame or while already playing. A refused play() leaves playing_
  // false and starts no timer.
  if (!initialized_ || playing_) co_return;
  if (!pipeline_->play()) co_return;
  playing_ = true;
  startPolling();
}

VideoPlayer::ListenerId VideoPlayer::addListener(Listener listener) {
  // Ids start at 1 and only grow, so a removed id is never reused.
  ListenerId id = nextListener_++;
  listeners_.push_back({id, std::move(listener)});
  return id;
}

void VideoPlayer::removeListener(ListenerId id) {
  std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
}

gboolean VideoPlayer::onPositionTick(gpointer self) {
  static_cast<VideoPlayer*>(self)->readPosition();
  // Keeps the timer until stopPolling() removes it.
  return G_SOURCE_CONTINUE;
}

void VideoPlayer::onAsyncDone() {
  // The first frame is ready. Later ones (after the rewind) change nothing.
  if (initializing_ && !initializing_->isCompleted()) {
    initialized_ = true;
    initializing_->complete();
  }
}

void VideoPlayer::onError(std::string why) {
  // Only an error while the first frame is pending fails initialize(). Later errors stop playback,
  // but initialized_ stays true.
  if (initializing_ && !initializing_->isCompleted()) {
    failInitialization(why);
  } else {
    // Playback stops where it is; the position stays as last reported.
    playing_ = false;
    stopPolling();
    pipeline_->stop();
  }
}

void VideoPlayer::failInitialization(std::string why) {
  // Repeated failures are ignored; the pipeline stops before the awaiter is woken.
  if (!initializing_ || initializing_->isCompleted()) return;
  pipeline_->stop();
  initializing_->completeError(std::make_exception_ptr(VideoPlayerError(why)));
}

void VideoPlayer::reachedTheEnd() {
  playing_ = false;
  stopPolling();
  pipeline_->rewind();
  // setPosition notifies only on change, so ending at 12300 ms reports 0 once.
  setPosition(std::chrono::milliseconds(0));
}

void VideoPlayer::readPosition() {
  std::int64_t nanoseconds = 0;
  if (!pipeline_->position(&nanoseconds)) return;
  // duration_cast truncates: 1234567890 ns becomes 1234 ms.
  setPosition(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(nanoseconds)));
}

void VideoPlayer::setPosition(std::chrono::milliseconds position) {
  if (position == position_) return;
  position_ = position;
  std::weak_ptr<int> alive = alive_;
  // Ids are copied first so listeners can add or remove entries during the round. Each id is
  // looked up again, removed ones are skipped, and ones added during the round are not called in
  // it.
  std::vector<ListenerId> ids;
  for (const auto& entry : listeners_) ids.push_back(entry.id);
  for (ListenerId id : ids) {
    // A listener released the player; its members must not be touched again.
    if (alive.expired()) return;
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [id](const Entry& e) { return e.id == id; });
    if (it == listeners_.end()) continue;
    // Copied so a listener that removes itself is not destroyed while it runs.
    Listener listener = it->listener;
    listener();
  }
}

void VideoPlayer::startPolling() {
  // At most one timer runs at a time.
  if (positionTimer_ == 0)
    positionTimer_ = g_timeout_add(kPositionIntervalMs, &VideoPlayer::onPositionTick, this);
}

void VideoPlayer::stopPolling() {
  if (positionTimer_ != 0) g_source_remove(positionTimer_);
  // Zero marks "no timer", so later calls neither remove twice nor skip adding.
  positionTimer_ = 0;
}

}  // namespace pennalo::platform
