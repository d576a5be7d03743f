#include "platform/web_view/web_engine.h"

#include <stdexcept>

#include "async/timing.h"
#include "platform/modules/module_loader.h"

namespace pennalo::platform {
namespace {

constexpr const char* kModuleName = "libpennalo_web_view.so";

}  // namespace

WebEngine::WebEngine(Settings settings) : settings_(std::move(settings)) {
  if (settings_.modulePath.empty()) settings_.modulePath = kModuleName;
}

WebEngine::~WebEngine() {
  // First: no operation of the engine runs on, and the module's late
  // completions and the queued next step find the engine gone.
  lifetime().end();
  // The module stays mapped: WebKit cannot be unloaded from a process.
  delete backend_;
}

bool WebEngine::moduleMapped() { return libraryMapped("libwebkit2gtk-4.1"); }

async::Task<void> WebEngine::deleteAllCookies() {
  if (!backend_) {
    // The engine's context is created empty when it loads, so deleting
    // means forgetting what was set before.
    pendingCookies_.clear();
    co_await async::nextLoopTurn();
    co_return;
  }
  Operation::Run run = [this](std::function<void()> done) { backend_->deleteAllCookies(done); };
  co_await enqueue(std::move(run));
}

async::Task<void> WebEngine::setCookie(std::string name, std::string value, std::string url,
                                       std::string path) {
  if (!backend_) {
    pendingCookies_.push_back({name, value, url, path});
    co_await async::nextLoopTurn();
    co_return;
  }
  Operation::Run run = [this, name, value, url, path](std::function<void()> done) {
    backend_->setCookie(name, value, url, path, done);
  };
  co_await enqueue(std::move(run));
}

async::Task<void> WebEngine::load() {
  if (loading_) {
    // Loaded, or being loaded by another caller: wait until the cookies are in.
    async::Completer<void> loading = *loading_;
    co_await loading.wait();
    co_return;
  }
  // Stays mapped for the run: WebKit cannot be unloaded from a process.
  void* symbol = loadModuleSymbol(settings_.modulePath.string(), "pennalo_web_view_create_backend");
  using Create = WebEngineBackend* (*)(const WebEngineBackendSettings*);
  WebEngineBackendSettings backendSettings{settings_.extraCaCertificate};
  backend_ = reinterpret_cast<Create>(symbol)(&backendSettings);
  if (backend_ == nullptr) throw std::runtime_error("web view: the browser engine did not start");

  // What the holders asked before the engine existed, in their order; views
  // are created only after this has completed.
  loading_.emplace();
  std::vector<PendingCookie> pending = std::move(pendingCookies_);
  pendingCookies_.clear();
  // All queued at once, so an operation asked while the engine loads comes
  // after them. Named operations: no lambda temporaries inside a co_await
  // expression.
  std::vector<async::Task<void>> steps;
  Operation::Run clear = [this](std::function<void()> done) { backend_->deleteAllCookies(done); };
  steps.push_back(enqueue(std::move(clear)));
  for (std::size_t i = 0; i < pending.size(); ++i) {
    Operation::Run set = [this, c = pending[i]](std::function<void()> done) {
      backend_->setCookie(c.name, c.value, c.url, c.path, done);
    };
    steps.push_back(enqueue(std::move(set)));
  }
  for (std::size_t i = 0; i < steps.size(); ++i) co_await std::move(steps[i]);
  loading_->complete();
}

std::unique_ptr<WebView> WebEngine::createView(WebViewCallbacks callbacks) {
  if (!backend_) throw std::logic_error("web view: the engine is not loaded");
  return backend_->createView(std::move(callbacks));
}

async::Task<WebEngineBackend::Cookies> WebEngine::cookiesFor(std::string url) {
  if (!backend_) throw std::logic_error("web view: the engine is not loaded");
  async::Completer<WebEngineBackend::Cookies> completer;
  std::function<void(WebEngineBackend::Cookies)> done =
      [completer](WebEngineBackend::Cookies cookies) mutable {
        completer.complete(std::move(cookies));
      };
  backend_->cookiesFor(url, std::move(done));
  co_return co_await completer.wait();
}

async::Task<void> WebEngine::enqueue(Operation::Run run) {
  auto op = std::make_shared<Operation>();
  op->run = std::move(run);
  queue_.push_back(op);
  pump();
  co_await op->completer.wait();
}

void WebEngine::pump() {
  if (running_ || queue_.empty()) return;
  running_ = true;
  std::shared_ptr<Operation> op = queue_.front();
  queue_.pop_front();
  // The module completes on its own time, and the next step runs from the
  // loop: both only while the engine lives.
  op->run(lifetime().guard([this, op]() {
    op->completer.complete();
    running_ = false;
    async::post(lifetime().guard([this] { pump(); }));
  }));
}

}  // namespace pennalo::platform
