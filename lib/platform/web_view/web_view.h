// The embedded browser, as the app sees it. The browser engine (WebKitGTK
// 4.1) lives in a module of its own, libpennalo_web_view.so, which
// WebEngine (web_engine.h) loads the first time a browser is needed; the
// app library itself never links WebKit, so a run that never opens the
// course inspector never maps it.
//
// The module implements WebEngineBackend and WebView; both sides are built
// together from this header, so they agree on its layout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace pennalo::platform {

struct WebViewCallbacks {
  // A page started / finished loading (also after a failed load).
  std::function<void()> onLoadStarted;
  std::function<void()> onLoadStopped;
  // A response the browser treats as a file download: its address and the
  // file name it suggests ("" for none). The browser's own download is
  // cancelled; the app fetches the file itself.
  std::function<void(std::string url, std::string suggestedFilename)> onDownloadStarted;
  // Decides every navigation (links, redirects, new windows, which load in
  // the same view); true allows it. Unset: everything is allowed.
  std::function<bool(const std::string& url)> decideNavigation;
};

// One browser view. The widget belongs to the view and is destroyed with it.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual GtkWidget* widget() = 0;
  virtual void loadUrl(const std::string& url) = 0;
  // Runs a script in the current page; its result is not looked at.
  virtual void runScript(const std::string& source) = 0;
  // Runs a script and hands its result as text to `done` ("" on an error).
  virtual void evaluate(const std::string& source, std::function<void(std::string)> done) = 0;
  virtual std::string url() const = 0;
  virtual bool isLoading() const = 0;
};

// The engine inside the module: one ephemeral browser context (nothing is
// written to disk), its cookie store and its views.
class WebEngineBackend {
 public:
  using Cookies = std::vector<std::pair<std::string, std::string>>;
  virtual ~WebEngineBackend() = default;
  virtual void deleteAllCookies(std::function<void()> done) = 0;
  virtual void setCookie(const std::string& name, const std::string& value, const std::string& url,
                         const std::string& path, std::function<void()> done) = 0;
  // The cookies the context would send to `url` (name, value).
  virtual void cookiesFor(const std::string& url, std::function<void(Cookies)> done) = 0;
  virtual std::unique_ptr<WebView> createView(WebViewCallbacks callbacks) = 0;
};

struct WebEngineBackendSettings {
  // A CA (PEM) whose certificates the browser accepts in addition to the
  // system's (the demo build's loopback CA; empty in production).
  std::vector<std::uint8_t> extraCaCertificate;
};

}  // namespace pennalo::platform

// The module's one entry point.
extern "C" pennalo::platform::WebEngineBackend* pennalo_web_view_create_backend(
    const pennalo::platform::WebEngineBackendSettings* settings);
