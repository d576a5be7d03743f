// The box store's file-system seam for tests: the real file system, with
// faults a failing machine produces. Each verb says which calls fail and
// with which errno, so the errors carry the same codes as real ones (a full
// disk is ENOSPC, a read-only folder EROFS, a folder without permission
// EACCES).
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "box/box_io.h"

namespace pennalo::box::testing {

class FaultBoxIo : public PosixBoxIo {
 public:
  // The next N writes fail after writing half their bytes (as when the disk
  // fills up mid-write), with `writeErrno`.
  std::atomic<int> failingWrites{0};
  // The next N syncs fail (after the bytes were written), with `writeErrno`.
  std::atomic<int> failingSyncs{0};
  // The errno of failing writes and syncs; 0 for an unnamed injected fault.
  std::atomic<int> writeErrno{0};
  // While true, writes wait (on the store's I/O thread) until released;
  // `heldWrites` counts the writes waiting.
  std::atomic<bool> holdWrites{false};
  std::atomic<int> heldWrites{0};
  void releaseWrites() {
    holdWrites = false;
    holdWrites.notify_all();
  }
  // Syncs of data files that reached the disk.
  std::atomic<int> syncs{0};
  // While not 0, every opening of a file and every lock fails with this
  // errno, as on a read-only file system (EROFS) or in a folder the user may
  // not write to (EACCES: the lock file cannot be created).
  std::atomic<int> openErrno{0};

  // A full disk from now on: every write fails with ENOSPC.
  void fillDisk() {
    writeErrno = ENOSPC;
    failingWrites = 1 << 30;
  }
  void freeDisk() {
    failingWrites = 0;
    writeErrno = 0;
  }

  std::unique_ptr<BoxFile> openFile(const std::filesystem::path& file, bool truncate) override;
  std::unique_ptr<BoxLock> lock(const std::filesystem::path& lockFile,
                                const std::string& box) override;
};

// Holds the lock of box `name` in `dir` as another process would, until
// destroyed (an flock on a descriptor of its own).
class HeldBoxLock {
 public:
  HeldBoxLock(const std::filesystem::path& dir, const std::string& name);
  ~HeldBoxLock();
  HeldBoxLock(const HeldBoxLock&) = delete;
  HeldBoxLock& operator=(const HeldBoxLock&) = delete;

 private:
  int fd_;
};

}  // namespace pennalo::box::testing
