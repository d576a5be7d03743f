#include "platform/video/video_player.h"

#include <gst/gst.h>

#include <algorithm>
#include <utility>

#include "async/timing.h"

namespace pennalo::platform {
namespace {

constexpr guint kPositionIntervalMs = 100;

// Gives an HTTPS source the player's trust. Sources without TLS (files,
// plain HTTP) have no such property and are left alone.
void onSourceSetup(GstElement* /*playbin*/, GstElement* source, gpointer database) {
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "tls-database") != nullptr)
    g_object_set(source, "tls-database", static_cast<GTlsDatabase*>(database), nullptr);
}

// Loads the media framework once per process. Its first run scans the
// installed plug-ins, so it runs off the loop.
async::Task<void> loadMediaFramework() {
  static bool loaded = false;
  if (loaded) co_return;
  std::string failure = co_await async::runOnWorker([]() -> std::string {
    GError* error = nullptr;
    if (gst_init_check(nullptr, nullptr, &error)) return "";
    std::string message = error != nullptr ? error->message : "GStreamer cannot start";
    if (error != nullptr) g_error_free(error);
    return message;
  });
  if (!failure.empty()) throw VideoPlayerError(failure);
  loaded = true;
}

}  // namespace

VideoPlayer::VideoPlayer(std::string uri, http::TrustStore trust)
    : uri_(std::move(uri)), trust_(std::move(trust)) {}

VideoPlayer::~VideoPlayer() {
  alive_.reset();
  stopPolling();
  if (busWatch_ != 0) g_source_remove(busWatch_);
  if (pipeline_ != nullptr) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }
  if (initializing_ && !initializing_->isCompleted())
    initializing_->completeError(
        std::make_exception_ptr(VideoPlayerError("the player was released")));
}

async::Task<void> VideoPlayer::initialize() {
  std::weak_ptr<int> alive = alive_;
  co_await loadMediaFramework();
  if (alive.expired()) throw VideoPlayerError("the player was released");
  if (pipeline_ != nullptr) throw std::logic_error("VideoPlayer::initialize called twice");

  pipeline_ = gst_element_factory_make("playbin", nullptr);
  GstElement* pictureSink = gst_element_factory_make("fakesink", nullptr);
  if (pipeline_ == nullptr || pictureSink == nullptr) {
    if (pictureSink != nullptr) gst_object_unref(pictureSink);
    throw VideoPlayerError("GStreamer has no playbin or fakesink");
  }
  gst_object_ref_sink(pipeline_);
  // The picture is consumed in time, so the position runs as on a screen.
  g_object_set(pictureSink, "sync", TRUE, nullptr);
  g_object_set(pipeline_, "uri", uri_.c_str(), "video-sink", pictureSink, nullptr);
  g_signal_connect(pipeline_, "source-setup", G_CALLBACK(onSourceSetup), trust_.database());

  GstBus* bus = gst_element_get_bus(pipeline_);
  busWatch_ = gst_bus_add_watch(bus, &VideoPlayer::onBusMessage, this);
  gst_object_unref(bus);

  initializing_ = std::make_unique<async::Completer<void>>();
  auto ready = initializing_->wait();
  if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
    failInitialization("the video cannot be loaded");
  co_await ready;
  if (alive.expired()) throw VideoPlayerError("the player was released");
}

async::Task<void> VideoPlayer::play() {
  if (!initialized_ || playing_) co_return;
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) co_return;
  playing_ = true;
  startPolling();
}

VideoPlayer::ListenerId VideoPlayer::addListener(Listener listener) {
  ListenerId id = nextListener_++;
  listeners_.push_back({id, std::move(listener)});
  return id;
}

void VideoPlayer::removeListener(ListenerId id) {
  std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
}

gboolean VideoPlayer::onBusMessage(GstBus*, GstMessage* message, gpointer self) {
  static_cast<VideoPlayer*>(self)->handle(message);
  return G_SOURCE_CONTINUE;
}

gboolean VideoPlayer::onPositionTick(gpointer self) {
  static_cast<VideoPlayer*>(self)->readPosition();
  return G_SOURCE_CONTINUE;
}

void VideoPlayer::handle(GstMessage* message) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
      // The first frame is ready. Later ones (after the rewind) change
      // nothing.
      if (initializing_ && !initializing_->isCompleted()) {
        initialized_ = true;
        initializing_->complete();
      }
      break;
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      std::string why = error != nullptr ? error->message : "playback failed";
      if (error != nullptr) g_error_free(error);
      if (initializing_ && !initializing_->isCompleted()) {
        failInitialization(why);
      } else {
        // Playback stops where it is; the position stays as last reported.
        playing_ = false;
        stopPolling();
        gst_element_set_state(pipeline_, GST_STATE_NULL);
      }
      break;
    }
    case GST_MESSAGE_EOS:
      reachedTheEnd();
      break;
    default:
      break;
  }
}

void VideoPlayer::failInitialization(std::string why) {
  if (!initializing_ || initializing_->isCompleted()) return;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  initializing_->completeError(std::make_exception_ptr(VideoPlayerError(why)));
}

void VideoPlayer::reachedTheEnd() {
  playing_ = false;
  stopPolling();
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                          GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
  setPosition(std::chrono::milliseconds(0));
}

void VideoPlayer::readPosition() {
  gint64 nanoseconds = 0;
  if (!gst_element_query_position(pipeline_, GST_FORMAT_TIME, &nanoseconds)) return;
  setPosition(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(nanoseconds)));
}

void VideoPlayer::setPosition(std::chrono::milliseconds position) {
  if (position == position_) return;
  position_ = position;
  std::weak_ptr<int> alive = alive_;
  std::vector<ListenerId> ids;
  for (const auto& entry : listeners_) ids.push_back(entry.id);
  for (ListenerId id : ids) {
    if (alive.expired()) return;
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [id](const Entry& e) { return e.id == id; });
    if (it == listeners_.end()) continue;
    Listener listener = it->listener;
    listener();
  }
}

void VideoPlayer::startPolling() {
  if (positionTimer_ == 0)
    positionTimer_ = g_timeout_add(kPositionIntervalMs, &VideoPlayer::onPositionTick, this);
}

void VideoPlayer::stopPolling() {
  if (positionTimer_ != 0) g_source_remove(positionTimer_);
  positionTimer_ = 0;
}

}  // namespace pennalo::platform
