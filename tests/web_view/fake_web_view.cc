// A browser module without a browser, for the tests of WebEngine: it records
// the cookie operations it receives and finishes them only when the test
// calls fake_web_view_finish(), also after the engine and its backend are
// gone (as a browser's own work may finish after its owner let go of it).
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/web_view/web_view.h"

namespace {

using pennalo::platform::WebEngineBackend;
using pennalo::platform::WebEngineBackendSettings;
using pennalo::platform::WebView;
using pennalo::platform::WebViewCallbacks;

std::vector<std::string> received;
std::vector<std::function<void()>> waiting;

class FakeBackend final : public WebEngineBackend {
 public:
  void deleteAllCookies(std::function<void()> done) override {
    received.push_back("delete");
    waiting.push_back(std::move(done));
  }
  void setCookie(const std::string& name, const std::string& value, const std::string&,
                 const std::string&, std::function<void()> done) override {
    received.push_back("set " + name + "=" + value);
    waiting.push_back(std::move(done));
  }
  void cookiesFor(const std::string&, std::function<void(Cookies)> done) override { done({}); }
  std::unique_ptr<WebView> createView(WebViewCallbacks) override { return nullptr; }
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) WebEngineBackend* pennalo_web_view_create_backend(
    const WebEngineBackendSettings*) {
  received.clear();
  waiting.clear();
  return new FakeBackend();
}

// The operations received since the last backend was created, oldest first.
__attribute__((visibility("default"))) std::size_t fake_web_view_received_count() {
  return received.size();
}
__attribute__((visibility("default"))) const char* fake_web_view_received(std::size_t i) {
  return received.at(i).c_str();
}

// Finishes the operations waiting so far, oldest first; returns how many.
__attribute__((visibility("default"))) std::size_t fake_web_view_finish() {
  std::vector<std::function<void()>> now = std::move(waiting);
  waiting.clear();
  for (auto& done : now) done();
  return now.size();
}
}
