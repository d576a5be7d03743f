// Opening a URL in the desktop's default handler. Views use the UrlLauncher
// interface, a service of the root view (toolkit::service<UrlLauncher>());
// the app provides NativeUrlLauncher, which reaches the URL-opening plug-in
// (plugins/url_launcher) through the engine's messenger.
#pragma once

#include <string>

#include "async/task.h"
#include "platform/channels/method_channel.h"

namespace pennalo::platform {

class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;

  // Opens `url` with the desktop's default handler for its scheme. Only
  // http, https and mailto are opened; anything else, a malformed URL or a
  // failing launch ends the task with PlatformChannelError (codes
  // "unsupported_scheme", "invalid_url", "launch_failed").
  virtual async::Task<void> launchUrl(std::string url) = 0;
};

class NativeUrlLauncher final : public UrlLauncher {
 public:
  // `messenger` is the engine view's messenger; the launcher keeps a
  // reference.
  explicit NativeUrlLauncher(PennaloMessenger* messenger);

  async::Task<void> launchUrl(std::string url) override;

 private:
  MethodChannel channel_;
};

// Opens `url` with `launcher` for views that do not look at the outcome
// (drawer entries, legal links): a failure is only written to standard
// output for debugging, never shown and never reported as a crash. The
// launcher is the app's and outlives the task.
async::Task<void> openUrlUnchecked(UrlLauncher& launcher, std::string url);

}  // namespace pennalo::platform
