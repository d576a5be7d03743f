// Child process of the box tests.
//   box_crash_child write DIR START  writes the crash sequence from START on,
//                                    printing each index once its write completed
//   box_crash_child write-unsynced DIR START
//                                    the same with a store that does not sync
//   box_crash_child hold DIR NAME    opens box NAME, prints "ready", waits to be killed
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "async/loop.h"
#include "box/box_store.h"
#include "crash_sequence.h"

using namespace pennalo;
using namespace pennalo::box;

namespace {

void say(const std::string& line) {
  std::string text = line + "\n";
  if (::write(1, text.data(), text.size()) < 0) std::_Exit(3);
}

async::Task<void> writeForever(BoxStore& store, std::string dir, std::uint64_t start) {
  co_await store.init(dir);
  auto box = co_await store.openBox<std::string>("crash");
  say("ready");
  for (std::uint64_t i = start;; ++i) {
    auto w = testing::crashWrite(i);
    if (w.value)
      co_await box.put(w.key, *w.value);
    else
      co_await box.deleteKey(w.key);
    say(std::to_string(i));
  }
}

async::Task<void> hold(BoxStore& store, std::string dir, std::string name) {
  co_await store.init(dir);
  co_await store.openBox<BoxValue>(name);
  say("ready");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::string mode = argv[1];
  async::setUnhandledErrorHandler([](std::exception_ptr) { std::_Exit(4); });
  BoxStore store(std::make_shared<PosixBoxIo>(),
                 mode == "write-unsynced" ? BoxSync::none : BoxSync::durable);
  if (mode == "write" || mode == "write-unsynced")
    async::startWithoutWaiting(writeForever(store, argv[2], std::strtoull(argv[3], nullptr, 10)));
  else if (mode == "hold")
    async::startWithoutWaiting(hold(store, argv[2], argv[3]));
  else
    return 2;
  async::runUntil([] { return false; });
}
