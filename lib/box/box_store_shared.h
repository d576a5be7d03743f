// Internal: what a BoxStore shares with its open boxes. Not part of the API.
#pragma once

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "async/timing.h"
#include "box/box.h"
#include "box/box_io.h"
#include "box/type_adapter.h"

namespace pennalo::box::detail {

// Where a store's durable appends wait for the disk. On the loop an append
// costs its write and its sync; on the I/O thread it costs two thread
// switches more (tens of microseconds on a virtual machine: a tenth of a fast
// sync), but the loop never waits for a slow disk. The store starts on the
// I/O thread and moves to the loop once `run` appends in a row took less than
// kLoopBudget each (a quarter of a frame at 60 Hz); an append on the loop
// that takes longer moves it back, and the run needed to return doubles up
// to kLongestRun (a disk that is often slow holds up the loop rarely, one
// that is slow once in a while soon gets back). Loop-owned.
class AppendPlacement {
 public:
  static constexpr std::chrono::microseconds kLoopBudget{4000};
  static constexpr int kFirstRun = 4;
  static constexpr int kLongestRun = 64;

  bool onLoop() const { return onLoop_; }
  // How long an append (write and sync) took, where onLoop() said.
  void appended(std::chrono::steady_clock::duration took) {
    const bool fast = took < kLoopBudget;
    if (onLoop_) {
      if (fast) return;
      onLoop_ = false;
      fastInARow_ = 0;
      run_ = std::min(run_ * 2, kLongestRun);
      return;
    }
    fastInARow_ = fast ? fastInARow_ + 1 : 0;
    onLoop_ = fastInARow_ >= run_;
  }

 private:
  bool onLoop_ = false;
  int fastInARow_ = 0;
  int run_ = kFirstRun;
};

struct StoreShared {
  StoreShared(std::shared_ptr<BoxIo> fileSystem, BoxSync syncMode, DurableAppends appends)
      : io(std::move(fileSystem)), sync(syncMode), durableAppends(appends) {}

  std::shared_ptr<BoxIo> io;
  const BoxSync sync;
  const DurableAppends durableAppends;
  AppendPlacement placement;  // used with DurableAppends::adaptive
  // Runs every file operation of the store's boxes, one at a time.
  async::SerialWorker worker;
  // Loop-owned: the registered adapters and the open boxes by lower-case name.
  AdapterRegistry adapters;
  std::map<std::string, std::shared_ptr<BoxCore>> open;
};

}  // namespace pennalo::box::detail
