#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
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

// Posts from another thread wake a loop that sleeps in poll: each one is
// made only after the loop ran the one before and so found its queue empty.
// Posts the loop makes itself (no wake-up) keep their place in the order. A
// lost wake-up ends in runLoopUntil's time-out.
TEST(LoopTest, PostsFromAnotherThreadWakeTheIdleLoopAndKeepTheirOrder) {
  constexpr int kPosts = 200;
  std::atomic<int> ran{0};
  std::atomic<bool> giveUp{false};
  std::vector<int> order;  // touched only on the loop
  std::thread poster([&] {
    for (int i = 0; i < kPosts && !giveUp; ++i) {
      while (ran.load() < i && !giveUp) std::this_thread::yield();
      post([&, i] {
        order.push_back(i);
        if (i % 10 == 0) post([&order, i] { order.push_back(-i); });
        ran.store(i + 1);
      });
    }
  });
  runLoopUntil([&] { return ran.load() == kPosts; });
  giveUp = true;
  poster.join();
  drainLoop();
  std::vector<int> expected;
  for (int i = 0; i < kPosts; ++i) {
    expected.push_back(i);
    if (i % 10 == 0) expected.push_back(-i);
  }
  EXPECT_EQ(order, expected);
}

// A worker runs its jobs one at a time in submission order whether it finds
// the next one while running (no wake-up) or has gone to sleep, and its
// destructor runs what is queued.
TEST(SerialWorkerTest, RunningOrSleepingItRunsEveryJobInOrder) {
  std::vector<int> done;  // written by the worker's one thread
  {
    SerialWorker worker;
    for (int i = 0; i < 20; ++i) {
      std::promise<void> ran;
      worker.submit([&, i] {
        done.push_back(i);
        ran.set_value();
      });
      ran.get_future().wait();
    }
    for (int i = 20; i < 100; ++i) worker.submit([&done, i] { done.push_back(i); });
  }
  ASSERT_EQ(done.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(done[static_cast<std::size_t>(i)], i);
}

// A holder whose operations wait on what the test completes: a Completer
// awaited directly, a plain task (abandoned when the operation ends), and
// another operation of the same holder.
class WaitingCubit : public Cubit<CountState> {
 public:
  WaitingCubit() : Cubit(std::make_shared<CountState>(0)) {}

  struct Guard {  // records that the operation's frame was destroyed
    std::vector<std::string>* log;
    std::string name;
    ~Guard() { log->push_back(name + " gone"); }
  };

  Task<void> onCompleter(Completer<int> c, std::vector<std::string>* log) {
    Guard guard{log, "onCompleter"};
    int v = co_await c.wait();
    log->push_back("onCompleter resumed");
    emit(std::make_shared<CountState>(v));
  }
  Task<int> onTask(Completer<int> c, std::vector<std::string>* log) {
    Guard guard{log, "onTask"};
    int v = co_await plain(c, log);
    log->push_back("onTask resumed");
    emit(std::make_shared<CountState>(v));
    co_return v;
  }
  Task<void> onOwnOperation(Completer<int> c, std::vector<std::string>* log) {
    Guard guard{log, "onOwnOperation"};
    co_await onTask(c, log);
    log->push_back("onOwnOperation resumed");
  }
  static Task<int> plain(Completer<int> c, std::vector<std::string>* log) {
    int v = co_await c.wait();
    log->push_back("plain finished");
    if (v < 0) throw std::runtime_error("plain failed");
    co_return v;
  }
};

// Closing (or destroying) a holder ends its suspended operations: none
// resumes into it, their frames are freed, what they awaited runs on to its
// end without resuming them, and an error there reaches nobody. Under ASan
// a resumption into the destroyed holder is a use-after-free.
TEST_F(UnhandledErrors, ClosingAHolderEndsItsOperations) {
  enum class Shape { completer, task, ownOperation, failingTask };
  struct Row {
    Shape shape;
    bool destroyInsteadOfClose;
    std::vector<std::string> log;
  };
  const std::vector<Row> rows = {
      {Shape::completer, false, {"onCompleter gone"}},
      {Shape::completer, true, {"onCompleter gone"}},
      {Shape::task, false, {"onTask gone", "plain finished"}},
      {Shape::task, true, {"onTask gone", "plain finished"}},
      {Shape::ownOperation, false, {"onTask gone", "onOwnOperation gone", "plain finished"}},
      {Shape::failingTask, false, {"onTask gone", "plain finished"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.shape) * 2 + (row.destroyInsteadOfClose ? 1 : 0));
    std::vector<std::string> log;
    auto cubit = std::make_unique<WaitingCubit>();
    std::vector<int> delivered;
    auto sub = cubit->listen([&](const auto& s) { delivered.push_back(s->value); });
    Completer<int> completer;
    switch (row.shape) {
      case Shape::completer:
        startWithoutWaiting(cubit->onCompleter(completer, &log));
        break;
      case Shape::task:
      case Shape::failingTask:
        startWithoutWaiting(cubit->onTask(completer, &log));
        break;
      case Shape::ownOperation:
        startWithoutWaiting(cubit->onOwnOperation(completer, &log));
        break;
    }
    EXPECT_EQ(cubit->lifetime().running(), row.shape == Shape::ownOperation ? 2u : 1u);
    if (row.destroyInsteadOfClose)
      cubit.reset();
    else
      cubit->close();
    if (cubit) {
      EXPECT_EQ(cubit->lifetime().running(), 0u);
    }
    completer.complete(row.shape == Shape::failingTask ? -1 : 7);
    runLoopUntil([&] { return log.size() >= row.log.size(); });
    drainLoop();
    EXPECT_EQ(log, row.log);
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(reported.empty());
  }
}

// A task that awaits an operation of a holder that closes is not resumed
// (nothing would be safe to hand it); its Task reads as done. A finished
// operation keeps its result for its Task.
TEST(LifetimeTest, AwaitingAnEndedOperationNeverResumes) {
  std::vector<std::string> log;
  WaitingCubit cubit;
  Completer<int> waiting, finished;
  bool resumed = false;
  auto outer = [](Task<int> op, bool* flag) -> Task<void> {
    co_await std::move(op);
    *flag = true;
  }(cubit.onTask(waiting, &log), &resumed);
  Task<int> done = cubit.onTask(finished, &log);
  finished.complete(3);
  runLoopUntil([&] { return done.isDone(); });
  cubit.close();
  waiting.complete(1);
  runLoopUntil([&] { return log.size() == 5; });
  drainLoop();
  EXPECT_FALSE(resumed);
  EXPECT_FALSE(outer.isDone());
  EXPECT_EQ(cubit.lifetime().running(), 0u);
  int result = 0;
  auto reader = [](Task<int> t, int* out) -> Task<void> { *out = co_await std::move(t); }(
                                              std::move(done), &result);
  runLoopUntil([&] { return reader.isDone(); });
  EXPECT_EQ(result, 3);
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

// A holder that logs its closing and its end; the tag gives each its own
// type for the registry.
template <int Tag>
class LoggingCubit : public Cubit<CountState> {
 public:
  LoggingCubit(std::vector<std::string>& log, std::string name)
      : Cubit(std::make_shared<CountState>(Tag)), log_(log), name_(std::move(name)) {}
  ~LoggingCubit() override { log_.push_back("end " + name_); }
  void close() override {
    if (!isClosed()) log_.push_back("close " + name_);
    Cubit::close();
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// The owner closes its holders newest first, also one made after the
// registry got its entries, closes none twice, and ends them newest first
// after all are closed; the registry reads the very holders it made and,
// when it goes first, closes what it read newest first too.
TEST(HolderOwnerTest, ClosesAndEndsItsHoldersNewestFirst) {
  struct Row {
    const char* name;
    bool readThroughRegistry;
    bool closeMiddleEarly;
    bool closeAll;  // the root's teardown: closeAll() before anything goes
    std::vector<std::string> log;
  };
  const std::vector<std::string> newestFirst = {"close c", "close b", "close a",
                                                "end c",   "end b",   "end a"};
  const std::vector<Row> rows = {
      {"closeAll, then the registry and the owner go", true, false, true, newestFirst},
      {"the registry's end closes what it read", true, false, false, newestFirst},
      {"the owner's end closes what nobody read", false, false, false, newestFirst},
      {"a holder closed before is not closed again",
       true,
       true,
       true,
       {"close b", "close c", "close a", "end c", "end b", "end a"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> log;
    {
      HolderOwner owner;
      auto& a = owner.make<LoggingCubit<1>>(log, "a");
      auto& b = owner.make<LoggingCubit<2>>(log, "b");
      HolderRegistry registry;
      owner.provideTo(registry);
      // Made after the registry's entries, as a holder made on first read.
      registry.provide<LoggingCubit<3>>(
          [&]() -> LoggingCubit<3>& { return owner.make<LoggingCubit<3>>(log, "c"); });
      if (row.readThroughRegistry) {
        EXPECT_EQ(&registry.read<LoggingCubit<1>>(), &a);
        EXPECT_EQ(&registry.read<LoggingCubit<2>>(), &b);
        registry.read<LoggingCubit<3>>();
      } else {
        owner.make<LoggingCubit<3>>(log, "c");
      }
      EXPECT_EQ(owner.size(), 3u);
      if (row.closeMiddleEarly) b.close();
      if (row.closeAll) {
        owner.closeAll();
        owner.closeAll();
      }
    }
    EXPECT_EQ(log, row.log);
  }
}

}  // namespace
}  // namespace pennalo::async
