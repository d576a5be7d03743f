// The video module's interface. GStreamer lives in the module
// libpennalo_video.so, which VideoPlayer (video_player.h) loads the first
// time a video is initialised; the app library itself never links it. Both
// sides are built together from this header, so they agree on its layout.
//
// The pipeline's messages come from the loop (a bus watch); no exception
// crosses the module's boundary.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct _GTlsDatabase GTlsDatabase;

namespace pennalo::platform {

struct VideoPipelineEvents {
  // The pipeline reached the state asked for (the first frame is ready
  // after pause(); again after each rewind).
  std::function<void()> onAsyncDone;
  std::function<void(std::string why)> onError;
  std::function<void()> onEndOfStream;
};

// One playbin for one address: the picture is decoded in time and dropped,
// the sound goes to the default output. Released with the object.
class VideoPipeline {
 public:
  virtual ~VideoPipeline() = default;
  // false when the state change failed at once.
  virtual bool pause() = 0;
  virtual bool play() = 0;
  virtual void stop() = 0;
  // Pauses and seeks back to the start.
  virtual void rewind() = 0;
  // The playback position in nanoseconds; false when it is not known.
  virtual bool position(std::int64_t* nanoseconds) = 0;
};

class VideoBackend {
 public:
  virtual ~VideoBackend() = default;
  // Starts the media framework (its first run scans the installed plug-ins:
  // call it off the loop); "" on success, else the reason. Thread-safe.
  virtual std::string startFramework() = 0;
  // A pipeline for `uri`; HTTPS sources check the server against `trust`.
  // Null when the framework has no playbin or fakesink. Events come from the
  // loop while the pipeline lives.
  virtual std::unique_ptr<VideoPipeline> createPipeline(const std::string& uri, GTlsDatabase* trust,
                                                        VideoPipelineEvents events) = 0;
};

}  // namespace pennalo::platform

// The module's one entry point: the backend (one per process, never freed).
extern "C" pennalo::platform::VideoBackend* pennalo_video_backend();
