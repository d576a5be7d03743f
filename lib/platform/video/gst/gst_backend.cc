// The video module (libpennalo_video.so): GStreamer's playbin behind the
// VideoBackend interface of video_backend.h. Loaded by
// platform::VideoPlayer the first time a video is initialised.
#include <gio/gio.h>
#include <gmodule.h>
#include <gst/gst.h>

#include <utility>

#include "platform/video/video_backend.h"

namespace pennalo::platform {
namespace {

// Gives an HTTPS source the player's trust. Sources without TLS (files,
// plain HTTP) have no such property and are left alone.
void onSourceSetup(GstElement* /*playbin*/, GstElement* source, gpointer database) {
  // Only sources with a "tls-database" property get the database; with no database given, nothing
  // is set.
  if (database != nullptr &&
      g_object_class_find_property(G_OBJECT_GET_CLASS(source), "tls-database") != nullptr)
    g_object_set(source, "tls-database", static_cast<GTlsDatabase*>(database), nullptr);
}

// Owns one playbin and reports its bus messages to the events it was given; destroying it stops
// playback.
class Pipeline final : public VideoPipeline {
 public:
  Pipeline(GstElement* playbin, GTlsDatabase* trust, VideoPipelineEvents events)
      : playbin_(playbin), events_(std::move(events)) {
    // The pipeline holds its own reference, since the signal below passes this pointer to every
    // source-setup.
    if (trust != nullptr) trust_ = G_TLS_DATABASE(g_object_ref(trust));
    g_signal_connect(playbin_, "source-setup", G_CALLBACK(onSourceSetup), trust_);
    GstBus* bus = gst_element_get_bus(playbin_);
    // The watch passes `this` raw, so it is removed first in the destructor, before the members it
    // reads go away.
    busWatch_ = gst_bus_add_watch(bus, &Pipeline::onBusMessage, this);
    gst_object_unref(bus);
  }

  ~Pipeline() override {
    if (busWatch_ != 0) g_source_remove(busWatch_);
    // Moving to NULL before the last unref releases the pipeline's resources in order.
    gst_element_set_state(playbin_, GST_STATE_NULL);
    gst_object_unref(playbin_);
    if (trust_ != nullptr) g_object_unref(trust_);
  }

  bool pause() override {
    return gst_element_set_state(playbin_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
  }
  bool play() override {
    return gst_element_set_state(playbin_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  }
  void stop() override { gst_element_set_state(playbin_, GST_STATE_NULL); }
  // Pauses first so that the flushing seek to 0 lands on a key unit without playback running on.
  void rewind() override {
    gst_element_set_state(playbin_, GST_STATE_PAUSED);
    gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
  }
  bool position(std::int64_t* nanoseconds) override {
    gint64 value = 0;
    // A failed query leaves *nanoseconds untouched.
    if (!gst_element_query_position(playbin_, GST_FORMAT_TIME, &value)) return false;
    *nanoseconds = value;
    return true;
  }

 private:
  static gboolean onBusMessage(GstBus*, GstMessage* message, gpointer self) {
    static_cast<Pipeline*>(self)->handle(message);
    // Keeps the watch installed for the pipeline's whole life.
    return G_SOURCE_CONTINUE;
  }

  void handle(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_ASYNC_DONE:
        if (events_.onAsyncDone) events_.onAsyncDone();
        break;
      case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        // An error without a GError still reaches onError, with a fixed text.
        std::string why = error != nullptr ? error->message : "playback failed";
        if (error != nullptr) g_error_free(error);
        if (events_.onError) events_.onError(why);
        break;
      }
      case GST_MESSAGE_EOS:
        if (events_.onEndOfStream) events_.onEndOfStream();
        break;
      default:
        break;
    }
  }

  GstElement* playbin_;
  GTlsDatabase* trust_ = nullptr;
  VideoPipelineEvents events_;
  guint busWatch_ = 0;
};

class GstBackend final : public VideoBackend {
 public:
  std::string startFramework() override {
    GError* error = nullptr;
    // An empty string means success; otherwise the text is GStreamer's reason.
    if (gst_init_check(nullptr, nullptr, &error)) return "";
    std::string message = error != nullptr ? error->message : "GStreamer cannot start";
    if (error != nullptr) g_error_free(error);
    return message;
  }

  std::unique_ptr<VideoPipeline> createPipeline(const std::string& uri, GTlsDatabase* trust,
                                                VideoPipelineEvents events) override {
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    // Pictures go to a fakesink, so frames are decoded but drawn nowhere.
    GstElement* pictureSink = gst_element_factory_make("fakesink", nullptr);
    if (playbin == nullptr || pictureSink == nullptr) {
      // If either element is missing, both are released and the caller gets null.
      if (playbin != nullptr) gst_object_unref(playbin);
      if (pictureSink != nullptr) gst_object_unref(pictureSink);
      return nullptr;
    }
    // Turns the floating reference into an owned one, which Pipeline releases in its destructor.
    gst_object_ref_sink(playbin);
    // The picture is consumed in time, so the position runs as on a screen.
    g_object_set(pictureSink, "sync", TRUE, nullptr);
    // playbin takes the sink as its video sink.
    g_object_set(playbin, "uri", uri.c_str(), "video-sink", pictureSink, nullptr);
    return std::make_unique<Pipeline>(playbin, trust, std::move(events));
  }
};

}  // namespace
}  // namespace pennalo::platform

// The module's entry point; each call returns the same backend, created on first use and never
// freed.
extern "C" G_MODULE_EXPORT pennalo::platform::VideoBackend* pennalo_video_backend() {
  static auto* backend = new pennalo::platform::GstBackend();
  return backend;
}
