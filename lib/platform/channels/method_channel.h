// The app's end of a native plug-in's channel: sends method calls through the
// engine's PennaloMessenger and yields the replies as tasks.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "async/task.h"

typedef struct _PennaloMessenger PennaloMessenger;

namespace pennalo::platform {

// The error reply of a plug-in, or of the engine when no plug-in handles the
// channel ("no_handler") or a reply is not JSON ("bad_reply"). `code` is the
// plug-in's error code, `what()` its message.
class PlatformChannelError : public std::runtime_error {
 public:
  PlatformChannelError(std::string code, const std::string& message);
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

// One named channel. Holds its own reference to the messenger, so the channel
// stays usable as long as it exists. Use on the main loop's thread only.
class MethodChannel {
 public:
  MethodChannel(PennaloMessenger* messenger, std::string name);
  ~MethodChannel();
  MethodChannel(const MethodChannel& other);
  MethodChannel& operator=(const MethodChannel& other);

  const std::string& name() const { return name_; }

  // Calls `method` with `args` (a JSON value). Yields the reply's result;
  // an error reply ends the task with PlatformChannelError. The task always
  // resumes from the loop.
  async::Task<nlohmann::json> invoke(std::string method, nlohmann::json args) const;

 private:
  PennaloMessenger* messenger_;
  std::string name_;
};

}  // namespace pennalo::platform
