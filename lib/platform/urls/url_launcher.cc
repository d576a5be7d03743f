#include "platform/urls/url_launcher.h"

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

}  // namespace pennalo::platform
