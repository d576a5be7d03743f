/*
 * Sends a URL to the "launch" method of the url_launcher channel, and offers a wrapper for callers
 * that ignore the outcome.
 */
#include "platform/urls/url_launcher.h"

#include <exception>
#include <iostream>
#include <stdexcept>

namespace pennalo::platform {

namespace {
constexpr char kChannel[] = "pennalo/url_launcher";
}

NativeUrlLauncher::NativeUrlLauncher(PennaloMessenger* messenger) : channel_(messenger, kChannel) {}

async::Task<void> NativeUrlLauncher::launchUrl(std::string url) {
  // The channel is copied into the frame: the launcher may go away meanwhile.
  MethodChannel channel = channel_;
  nlohmann::json args = {{"url", std::move(url)}};
  co_await channel.invoke(std::string("launch"), std::move(args));
}

async::Task<void> openUrlUnchecked(UrlLauncher& launcher, std::string url) {
  try {
    co_await launcher.launchUrl(url);
  } catch (const std::exception& error) {
    // Any std::exception from the launch ends here, so the task itself always completes normally.
    std::cout << "Konnte " << url << " nicht öffnen: " << error.what() << std::endl;
  }
}

}  // namespace pennalo::platform
