/*
 * Sends JSON method calls to a native plug-in through the engine's messenger and yields each reply
 * as a task result. Each channel holds one reference on the messenger: it is taken on construction
 * and on copy, and dropped on destruction. invoke hands a heap copy of its completer to the
 * engine. onReply takes that copy back and settles it with the parsed result or a
 * PlatformChannelError.
 */
#include "platform/channels/method_channel.h"

#include <memory>

#include "async/completer.h"
#include "pennalo_engine/pennalo_engine.h"

namespace pennalo::platform {

PlatformChannelError::PlatformChannelError(std::string code, const std::string& message)
    : std::runtime_error(message), code_(std::move(code)) {}

MethodChannel::MethodChannel(PennaloMessenger* messenger, std::string name)
    : messenger_(PENNALO_MESSENGER(g_object_ref(messenger))), name_(std::move(name)) {}

MethodChannel::~MethodChannel() { g_object_unref(messenger_); }

MethodChannel::MethodChannel(const MethodChannel& other)
    : messenger_(PENNALO_MESSENGER(g_object_ref(other.messenger_))), name_(other.name_) {}

MethodChannel& MethodChannel::operator=(const MethodChannel& other) {
  if (this != &other) {
    // The incoming messenger is referenced before the old one is released. When two channels share
    // one messenger, the count therefore never reaches zero in between.
    g_object_ref(other.messenger_);
    g_object_unref(messenger_);
    messenger_ = other.messenger_;
    name_ = other.name_;
  }
  return *this;
}

namespace {

void onReply(gboolean success, const gchar* result_json, const gchar* error_code,
             const gchar* error_message, gpointer user_data) {
  // From here on this function owns the completer allocated in invoke, so it is freed on every
  // return path.
  std::unique_ptr<async::Completer<nlohmann::json>> completer(
      static_cast<async::Completer<nlohmann::json>*>(user_data));
  if (!success) {
    completer->completeError(std::make_exception_ptr(
        PlatformChannelError(error_code != nullptr ? error_code : "error",
                             error_message != nullptr ? error_message : "")));
    return;
  }
  // The parse does not throw: malformed text yields a discarded value, which is checked below. A
  // missing result is read as JSON null.
  nlohmann::json result =
      nlohmann::json::parse(result_json != nullptr ? result_json : "null", nullptr, false);
  if (result.is_discarded()) {
    completer->completeError(std::make_exception_ptr(
        PlatformChannelError("bad_reply", "The plug-in's reply is not JSON.")));
    return;
  }
  completer->complete(std::move(result));
}

}  // namespace

async::Task<nlohmann::json> MethodChannel::invoke(std::string method, nlohmann::json args) const {
  async::Completer<nlohmann::json> completer;
  // Invalid UTF-8 in an argument is a caller's fault; dump() throws for it
  // before anything is sent.
  std::string text = args.dump();
  // onReply completes and frees the heap copy passed here; the local completer is the one awaited
  // for the same reply.
  pennalo_messenger_invoke_method(messenger_, name_.c_str(), method.c_str(), text.c_str(), onReply,
                                  new async::Completer<nlohmann::json>(completer));
  co_return co_await completer.wait();
}

}  // namespace pennalo::platform
