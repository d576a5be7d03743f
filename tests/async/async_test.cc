#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "async/completer.h"
#include "async/cubit.h"
#include "async/holder_registry.h"
#include "async/task.h"
#include "async/timing.h"
#include "isolated_environment.h"

namespace pennalo::async {
namespace {

using pennalo::testing::drainLoop;
using pennalo::testing::runLoopUntil;

struct CountState : State {
  explicit CountState(int v) : value(v) {}
  int value;
};
struct FieldState : CountState {
  using CountState::CountState;
  bool equals(const State& o) const override {
    auto* other = dynamic_cast<const FieldState*>(&o);
    return other && other->value == value;
  }
};
struct KindA : EqualByKind<CountState> {
  using EqualByKind::EqualByKind;
};
struct KindB : EqualByKind<CountState> {
  using EqualByKind::EqualByKind;
};

class TestCubit : public Cubit<CountState> {
 public:
  TestCubit() : Cubit(std::make_shared<CountState>(0)) {}
  using Cubit::emit;

  // Emits in the middle of an operation, then records that it went on.
  Task<void> operation(std::vector<std::string>* log) {
    emit(std::make_shared<CountState>(1));
    log->push_back("after emit");
    co_await nextLoopTurn();
    log->push_back("after wait");
  }
};

class UnhandledErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    setUnhandledErrorHandler([this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        reported.push_back(ex.what());
      }
    });
  }
  void TearDown() override { setUnhandledErrorHandler(nullptr); }
  std::vector<std::string> reported;
};

TEST(TaskTest, StartsEagerlyAndResumesFromTheLoopNeverInsideTheCall) {
  std::vector<std::string> log;
  auto body = [](std::vector<std::string>* log) -> Task<int> {
    log->push_back("body start");
    co_await nextLoopTurn();
    log->push_back("resumed");
    co_return 7;
  };
  auto task = body(&log);
  log.push_back("caller continues");
  EXPECT_EQ(log, (std::vector<std::string>{"body start", "caller continues"}));
  int result = 0;
  auto awaiter = [](Task<int> t, int* out) -> Task<void> { *out = co_await std::move(t); }(
                                               std::move(task), &result);
  runLoopUntil([&] { return result == 7; });
  EXPECT_EQ(log.back(), "resumed");
}

TEST(TaskTest, CompleterFinishedBeforeAwaitStillResumesFromTheLoop) {
  Completer<std::string> c;
  c.complete("done");
  bool resumed = false;
  auto t = [](Completer<std::string> c, bool* resumed) -> Task<void> {
    auto v = co_await c.wait();
    EXPECT_EQ(v, "done");
    *resumed = true;
  }(c, &resumed);
  EXPECT_FALSE(resumed);
  runLoopUntil([&] { return resumed; });
}

TEST(TaskTest, ExceptionPropagatesToTheAwaiter) {
  std::string caught;
  auto failing = []() -> Task<int> {
    co_await nextLoopTurn();
    throw std::runtime_error("boom");
  };
  auto t = [](decltype(failing) f, std::string* caught) -> Task<void> {
    try {
      co_await f();
    } catch (const std::runtime_error& e) {
      *caught = e.what();
    }
  }(failing, &caught);
  runLoopUntil([&] { return !caught.empty(); });
  EXPECT_EQ(caught, "boom");
}

TEST_F(UnhandledErrors, DetachedTaskErrorReachesTheHandlerOnce) {
  auto failing = []() -> Task<void> {
    co_await delay(std::chrono::milliseconds(5));
    throw std::runtime_error("detached failure");
  };
  startWithoutWaiting(failing());
  runLoopUntil([&] { return !reported.empty(); });
  drainLoop();
  EXPECT_EQ(reported, (std::vector<std::string>{"detached failure"}));
}

TEST_F(UnhandledErrors, ErrorOfAFinishedButNeverAwaitedTaskIsReported) {
  {
    auto t = []() -> Task<void> {
      throw std::runtime_error("sync failure");
      co_return;
    }();
  }
  EXPECT_EQ(reported, (std::vector<std::string>{"sync failure"}));
}

TEST(TaskTest, RunOnWorkerReturnsTheResultOnTheLoop) {
  int result = 0;
  auto t = [](int* out) -> Task<void> {
    *out = co_await runOnWorker([] { return 40 + 2; });
  }(&result);
  runLoopUntil([&] { return result == 42; });
}

TEST(CubitTest, DeliveryOrderAndEquality) {
  struct Case {
    const char* name;
    std::function<void(TestCubit&)> emits;
    std::vector<int> expected;
  };
  std::vector<Case> cases = {
      {"identity: the same value twice is delivered twice",
       [](TestCubit& c) {
         c.emit(std::make_shared<CountState>(1));
         c.emit(std::make_shared<CountState>(1));
       },
       {1, 1}},
      {"identity: the very same object is suppressed",
       [](TestCubit& c) {
         auto s = std::make_shared<CountState>(3);
         c.emit(s);
         c.emit(s);
       },
       {3}},
      {"fields: an equal state is suppressed",
       [](TestCubit& c) {
         c.emit(std::make_shared<FieldState>(2));
         c.emit(std::make_shared<FieldState>(2));
         c.emit(std::make_shared<FieldState>(4));
       },
       {2, 4}},
      {"kind: another kind is delivered, the same kind is not",
       [](TestCubit& c) {
         c.emit(std::make_shared<KindA>(1));
         c.emit(std::make_shared<KindA>(2));
         c.emit(std::make_shared<KindB>(3));
       },
       {1, 3}},
      {"closed: nothing after close",
       [](TestCubit& c) {
         c.emit(std::make_shared<CountState>(5));
         c.close();
         c.emit(std::make_shared<CountState>(6));
       },
       {}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    TestCubit cubit;
    std::vector<int> first, second;
    auto s1 = cubit.listen([&](const auto& s) { first.push_back(s->value); });
    auto s2 = cubit.listen([&](const auto& s) {
      second.push_back(s->value);
      EXPECT_EQ(first.size(), second.size()) << "second subscriber ran before the first";
    });
    tc.emits(cubit);
    EXPECT_TRUE(first.empty()) << "delivered synchronously inside emit";
    drainLoop();
    EXPECT_EQ(first, tc.expected);
    EXPECT_EQ(second, tc.expected);
  }
}

TEST(CubitTest, EmitInTheMiddleOfAnOperationIsDeliveredAfterItContinues) {
  TestCubit cubit;
  std::vector<std::string> log;
  auto sub = cubit.listen([&](const auto&) { log.push_back("delivered"); });
  auto op = cubit.operation(&log);
  runLoopUntil([&] { return op.isDone(); });
  EXPECT_EQ(log, (std::vector<std::string>{"after emit", "delivered", "after wait"}));
}

TEST(CubitTest, CancelledSubscriptionGetsNoQueuedDelivery) {
  TestCubit cubit;
  int delivered = 0;
  auto sub = cubit.listen([&](const auto&) { ++delivered; });
  cubit.emit(std::make_shared<CountState>(1));
  sub.cancel();
  drainLoop();
  EXPECT_EQ(delivered, 0);
}

TEST(HolderRegistryTest, LazyOneInstancePerTypeAndClosedWithTheRegistry) {
  int created = 0;
  std::unique_ptr<TestCubit> holder;
  {
    HolderRegistry registry;
    registry.provide<TestCubit>([&]() -> TestCubit& {
      ++created;
      holder = std::make_unique<TestCubit>();
      return *holder;
    });
    EXPECT_EQ(created, 0);
    auto& a = registry.read<TestCubit>();
    auto& b = registry.read<TestCubit>();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(created, 1);
    struct NotProvided : TestCubit {};
    EXPECT_THROW(registry.read<NotProvided>(), std::logic_error);
  }
  EXPECT_TRUE(holder->isClosed());
}

}  // namespace
}  // namespace pennalo::async
