/*
 * Forwards each FileSaver call over the file_saver method channel as a JSON argument map and turns
 * the reply into the task's result; the bytes travel base64-encoded because JSON carries no raw
 * binary.
 */
#include "platform/files/file_saver.h"

#include <glib.h>

#include <stdexcept>

namespace pennalo::platform {

namespace {
constexpr char kChannel[] = "pennalo/file_saver";
}

NativeFileSaver::NativeFileSaver(PennaloMessenger* messenger) : channel_(messenger, kChannel) {}

async::Task<std::filesystem::path> NativeFileSaver::saveFile(std::string name,
                                                             std::vector<std::uint8_t> bytes,
                                                             std::string ext,
                                                             std::string mimeType) {
  // g_base64_encode returns a newly allocated string, which is freed right after it is copied into
  // the arguments.
  gchar* encoded = g_base64_encode(bytes.data(), bytes.size());
  nlohmann::json args = {
      {"name", std::move(name)}, {"ext", std::move(ext)}, {"mimeType", std::move(mimeType)}};
  args["bytes"] = std::string(encoded);
  g_free(encoded);
  // The channel is copied into the frame: the saver may go away meanwhile.
  MethodChannel channel = channel_;
  nlohmann::json result = co_await channel.invoke(std::string("saveFile"), std::move(args));
  // Any reply other than a JSON string, null included, ends the task with "bad_reply" instead of a
  // path.
  if (!result.is_string())
    throw PlatformChannelError("bad_reply", "saveFile: the reply is not a path.");
  co_return std::filesystem::path(result.get<std::string>());
}

async::Task<void> NativeFileSaver::openFile(std::filesystem::path path) {
  MethodChannel channel = channel_;
  nlohmann::json args = {{"path", path.string()}};
  co_await channel.invoke(std::string("openFile"), std::move(args));
}

}  // namespace pennalo::platform
