// Saving a file in the user's downloads directory and opening a file with the
// desktop's default application. Holders use the FileSaver interface; the app
// gives them NativeFileSaver, which reaches the file-saving plug-in
// (plugins/file_saver) through the engine's messenger.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "async/task.h"
#include "platform/channels/method_channel.h"

namespace pennalo::platform {

class FileSaver {
 public:
  virtual ~FileSaver() = default;

  // Saves `bytes` as "<name>.<ext>" directly in the downloads directory,
  // replacing a file of that name; yields the file's full path. The name is
  // one plain file name whatever it holds ('/' and control characters become
  // '_', an empty name or ".." becomes "Download"). A failure (no downloads
  // directory, a write error) ends the task with PlatformChannelError
  // ("io_error"); nothing is left behind then.
  virtual async::Task<std::filesystem::path> saveFile(std::string name,
                                                      std::vector<std::uint8_t> bytes,
                                                      std::string ext, std::string mimeType) = 0;

  // Opens the file at `path` (absolute) with the default application for its
  // type, the path handed over as one argument without a shell. Fails with
  // PlatformChannelError ("not_found", "launch_failed").
  virtual async::Task<void> openFile(std::filesystem::path path) = 0;
};

class NativeFileSaver final : public FileSaver {
 public:
  // `messenger` is the engine view's messenger; the saver keeps a reference.
  explicit NativeFileSaver(PennaloMessenger* messenger);

  async::Task<std::filesystem::path> saveFile(std::string name, std::vector<std::uint8_t> bytes,
                                              std::string ext, std::string mimeType) override;
  async::Task<void> openFile(std::filesystem::path path) override;

 private:
  MethodChannel channel_;
};

}  // namespace pennalo::platform
