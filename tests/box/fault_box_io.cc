/*
 * Wraps each file the real POSIX layer opens in a FaultFile, which reads the shared counters and
 * flags of the owning FaultBoxIo on every write and sync. A held write blocks until
 * `releaseWrites`, a failing write stores half its bytes and then throws, and a failing sync
 * throws before it reaches the disk. `openErrno` makes every opening of a file and every lock
 * throw at once. HeldBoxLock takes the exclusive flock on a box's lock file, as another process
 * would.
 */
#include "fault_box_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace pennalo::box::testing {
namespace {

BoxIoError injected(const std::string& what, int code) {
  // The strerror text is added only for a nonzero code, and the code itself is passed on to the
  // error.
  return BoxIoError(
      what + ": injected fault" + (code != 0 ? std::string(": ") + std::strerror(code) : ""), code);
}

class FaultFile : public BoxFile {
 public:
  FaultFile(std::unique_ptr<BoxFile> inner, FaultBoxIo& io) : inner_(std::move(inner)), io_(io) {}
  std::uint64_t size() override { return inner_->size(); }
  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    return inner_->readAt(offset, into);
  }
  void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    // `heldWrites` goes up while the writer waits, so a test can see how many writes are blocked
    // before it releases them.
    if (io_.holdWrites.load()) {
      ++io_.heldWrites;
      io_.holdWrites.wait(true);
      --io_.heldWrites;
    }
    if (io_.failingWrites.load() > 0) {
      --io_.failingWrites;
      // Half rounded down: a 31-byte write leaves 15 bytes in the file before the error.
      inner_->writeAt(offset, bytes.first(bytes.size() / 2));
      throw injected("Cannot write", io_.writeErrno.load());
    }
    inner_->writeAt(offset, bytes);
  }
  void sync() override {
    if (io_.failingSyncs.load() > 0) {
      --io_.failingSyncs;
      throw injected("Cannot sync", io_.writeErrno.load());
    }
    inner_->sync();
    // Counted only after the real sync returns, so a failing sync never counts.
    ++io_.syncs;
  }
  void truncate(std::uint64_t size) override { inner_->truncate(size); }

 private:
  std::unique_ptr<BoxFile> inner_;
  FaultBoxIo& io_;
};

}  // namespace

std::unique_ptr<BoxFile> FaultBoxIo::openFile(const std::filesystem::path& file, bool truncate) {
  if (int code = openErrno.load(); code != 0) throw injected("Cannot open " + file.string(), code);
  return std::make_unique<FaultFile>(PosixBoxIo::openFile(file, truncate), *this);
}

std::unique_ptr<BoxLock> FaultBoxIo::lock(const std::filesystem::path& lockFile,
                                          const std::string& box) {
  if (int code = openErrno.load(); code != 0)
    throw injected("Cannot open " + lockFile.string(), code);
  return PosixBoxIo::lock(lockFile, box);
}

HeldBoxLock::HeldBoxLock(const std::filesystem::path& dir, const std::string& name) {
  auto path = dir / (name + ".lock");
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // LOCK_NB makes this fail at once if the lock is already taken, instead of blocking the test.
  if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0)
    throw std::runtime_error("cannot hold the lock " + path.string());
}

// Closing the descriptor releases the flock.
HeldBoxLock::~HeldBoxLock() { ::close(fd_); }

}  // namespace pennalo::box::testing
