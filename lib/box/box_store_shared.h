// Internal: what a BoxStore shares with its open boxes. Not part of the API.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "async/timing.h"
#include "box/box.h"
#include "box/box_io.h"
#include "box/type_adapter.h"

namespace pennalo::box::detail {

struct StoreShared {
  StoreShared(std::shared_ptr<BoxIo> fileSystem, BoxSync syncMode)
      : io(std::move(fileSystem)), sync(syncMode) {}

  std::shared_ptr<BoxIo> io;
  const BoxSync sync;
  // How long the I/O thread looks for the next job before it sleeps: a
  // durable write that follows the completion of the last one (the loop
  // resumed its awaiter, which writes again) then needs no wake-up.
  static constexpr std::chrono::microseconds kWorkerSpin{50};
  // Runs every file operation of the store's boxes, one at a time.
  async::SerialWorker worker{kWorkerSpin};
  // Loop-owned: the registered adapters and the open boxes by lower-case name.
  AdapterRegistry adapters;
  std::map<std::string, std::shared_ptr<BoxCore>> open;
};

}  // namespace pennalo::box::detail
