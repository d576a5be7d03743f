// WebEngine: the app's embedded browser engine, loaded on first use.
//
// It is the browser's cookie store for the holders (WebCookieStore) from the
// start: while the engine module is not loaded, the cookie operations are
// kept in order and applied — delete, then set — when load() brings the
// module in. So signing in never maps WebKit; opening the course inspector
// does. After loading, operations go straight to the engine, one at a time
// in the order they were asked.
//
// One per run, owned by the composition root; views it creates must not
// outlive it. Its operations belong to its Lifetime: when it is destroyed,
// those still waiting end, and what the module reports afterwards (a cookie
// operation finishing late) reaches nothing.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/completer.h"
#include "async/task.h"
#include "platform/web_view/web_cookie_store.h"
#include "platform/web_view/web_view.h"

namespace pennalo::platform {

class WebEngine final : public WebCookieStore, public async::LifetimeOwner {
 public:
  struct Settings {
    // The module's path, or a file name found as module_loader.h says;
    // empty: libpennalo_web_view.so.
    std::filesystem::path modulePath;
    std::vector<std::uint8_t> extraCaCertificate;
  };

  explicit WebEngine(Settings settings);
  ~WebEngine() override;

  async::Task<void> deleteAllCookies() override;
  async::Task<void> setCookie(std::string name, std::string value, std::string url,
                              std::string path) override;

  bool isLoaded() const { return loading_ && loading_->isCompleted(); }
  // Loads the module (once) and applies the cookie operations asked so far;
  // completes when they are in the engine. Throws std::runtime_error when
  // the module cannot be loaded.
  async::Task<void> load();
  // A new view; load() must have completed.
  std::unique_ptr<WebView> createView(WebViewCallbacks callbacks);
  // The cookies the engine would send to `url`; load() must have completed.
  async::Task<WebEngineBackend::Cookies> cookiesFor(std::string url);

  // Whether the module's library is mapped into this process (it stays
  // mapped once loaded).
  static bool moduleMapped();

 private:
  struct Operation {
    using Run = std::function<void(std::function<void()> done)>;
    Run run;
    async::Completer<void> completer;
  };
  struct PendingCookie {
    std::string name, value, url, path;
  };
  async::Task<void> enqueue(Operation::Run run);
  // Runs the next queued operation unless one is running.
  void pump();

  Settings settings_;
  WebEngineBackend* backend_ = nullptr;
  std::vector<PendingCookie> pendingCookies_;
  std::deque<std::shared_ptr<Operation>> queue_;
  bool running_ = false;
  std::optional<async::Completer<void>> loading_;
};

}  // namespace pennalo::platform
