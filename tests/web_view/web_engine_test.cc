// WebEngine over a module that is no browser (fake_web_view.cc): the cookie
// operations reach the module one at a time, in the order they were asked,
// and what the module finishes after the engine is gone reaches nothing —
// neither the late completion nor the engine's next step queued on the loop
// runs into the destroyed engine (under ASan that is a use-after-free; in any
// build the module would receive another operation).
#include "platform/web_view/web_engine.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "async/task.h"
#include "isolated_environment.h"

namespace pennalo::platform {
namespace {

using pennalo::testing::drainLoop;
using pennalo::testing::runLoopUntil;

// The fake module's controls (it is loaded by the engine; this finds it).
struct FakeModule {
  std::size_t (*receivedCount)() = nullptr;
  const char* (*receivedAt)(std::size_t) = nullptr;
  std::size_t (*finish)() = nullptr;

  static FakeModule find() {
    void* handle = dlopen(PENNALO_FAKE_WEB_VIEW, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << "the engine has not loaded the module";
    FakeModule m;
    if (handle == nullptr) return m;
    m.receivedCount =
        reinterpret_cast<std::size_t (*)()>(dlsym(handle, "fake_web_view_received_count"));
    m.receivedAt =
        reinterpret_cast<const char* (*)(std::size_t)>(dlsym(handle, "fake_web_view_received"));
    m.finish = reinterpret_cast<std::size_t (*)()>(dlsym(handle, "fake_web_view_finish"));
    dlclose(handle);
    return m;
  }
  std::vector<std::string> received() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < receivedCount(); ++i) out.emplace_back(receivedAt(i));
    return out;
  }
};

std::unique_ptr<WebEngine> fakeEngine() {
  return std::make_unique<WebEngine>(WebEngine::Settings{PENNALO_FAKE_WEB_VIEW, {}});
}

TEST(WebEngineTest, CookieOperationsReachTheModuleOneAtATimeInTheirOrder) {
  auto engine = fakeEngine();
  // Before loading: kept, and a deletion forgets what was set before it.
  auto first = engine->setCookie("a", "1", "https://moodle.example/", "/");
  auto cleared = engine->deleteAllCookies();
  auto second = engine->setCookie("b", "2", "https://moodle.example/", "/");
  runLoopUntil([&] { return first.isDone() && cleared.isDone() && second.isDone(); });
  EXPECT_FALSE(engine->isLoaded());

  auto loading = engine->load();
  FakeModule module = FakeModule::find();
  ASSERT_NE(module.finish, nullptr);
  // Asked while the engine loads: after what was asked before.
  auto third = engine->setCookie("c", "3", "https://moodle.example/", "/");
  for (const char* next : {"set b=2", "set c=3"}) {
    const std::size_t before = module.receivedCount();
    EXPECT_EQ(module.finish(), 1u) << "one operation at a time";
    runLoopUntil([&] { return module.receivedCount() == before + 1; });
    EXPECT_EQ(module.received().back(), next);
  }
  EXPECT_EQ(module.finish(), 1u);
  runLoopUntil([&] { return loading.isDone() && third.isDone(); });
  EXPECT_TRUE(engine->isLoaded());

  // Loaded: straight to the module, the second only after the first.
  auto fourth = engine->setCookie("d", "4", "https://moodle.example/", "/");
  auto fifth = engine->setCookie("e", "5", "https://moodle.example/", "/");
  drainLoop();
  EXPECT_EQ(module.receivedCount(), 4u);
  EXPECT_EQ(module.finish(), 1u);
  runLoopUntil([&] { return module.receivedCount() == 5; });
  EXPECT_EQ(module.finish(), 1u);
  runLoopUntil([&] { return fourth.isDone() && fifth.isDone(); });
  EXPECT_EQ(module.received(),
            (std::vector<std::string>{"delete", "set b=2", "set c=3", "set d=4", "set e=5"}));
}

// The engine goes while the module still works on an operation (it finishes
// afterwards), or just after the module finished one (the engine's next step
// is queued on the loop). Either way the module receives nothing more, and
// the operations waiting on the engine end with it.
TEST(WebEngineTest, WhatFinishesAfterTheEngineIsGoneReachesNothing) {
  struct Row {
    const char* name;
    bool finishBeforeTheEngineGoes;
  };
  const Row rows[] = {{"the module finishes after the engine is gone", false},
                      {"the engine's next step is queued when it goes", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto engine = fakeEngine();
    auto pending = engine->setCookie("a", "1", "https://moodle.example/", "/");
    runLoopUntil([&] { return pending.isDone(); });
    auto loading = engine->load();
    FakeModule module = FakeModule::find();
    ASSERT_NE(module.finish, nullptr);
    ASSERT_EQ(module.received(), (std::vector<std::string>{"delete"}));
    auto later = engine->setCookie("b", "2", "https://moodle.example/", "/");
    if (row.finishBeforeTheEngineGoes) {
      EXPECT_EQ(module.finish(), 1u);
    }
    EXPECT_GT(engine->lifetime().running(), 0u);

    engine.reset();
    EXPECT_TRUE(loading.isDone()) << "ended with the engine";
    EXPECT_TRUE(later.isDone());
    module.finish();
    drainLoop();
    EXPECT_EQ(module.received(), (std::vector<std::string>{"delete"}));
  }
}

}  // namespace
}  // namespace pennalo::platform
