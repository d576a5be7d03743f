// File operations of the box store, behind a small interface so that tests
// can inject faults (a failing write, a failing sync) and benchmarks can
// switch syncing off. The store calls these from one thread at a time: its
// I/O thread, or the loop for the appends (and unsynced compactions) it runs
// there.
//
// Every failure throws BoxIoError naming the file and carrying the errno.
// The store's files are its own: opening a data, compaction or lock file
// whose path is a symbolic link, a directory, a FIFO or another special
// file, or a file of another user, throws BoxUnsafeFileError and leaves that
// thing (and whatever a link points to) untouched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "box/box_value.h"

namespace pennalo::box {

// The whole content of a file, read in one piece.
class FileContent {
 public:
  virtual ~FileContent() = default;
  virtual std::span<const std::uint8_t> bytes() const = 0;
};

// An open data or compaction file (read and write, created 0600).
class BoxFile {
 public:
  virtual ~BoxFile() = default;
  virtual std::uint64_t size() = 0;
  // The whole file. The default reads it with readAt; the real file maps it,
  // which spares a copy and a large fresh allocation.
  virtual std::unique_ptr<FileContent> readAll();
  // Reads up to into.size() bytes at `offset`; returns the count (0 at the end).
  virtual std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
  // Writes all of `bytes` at `offset`.
  virtual void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
  // Makes the written data durable (fdatasync).
  virtual void sync() = 0;
  virtual void truncate(std::uint64_t size) = 0;
};

// The exclusive lock of one box. Releasing unlinks the lock file first (while
// still holding the lock), then closes it.
class BoxLock {
 public:
  virtual ~BoxLock() = default;
};

class BoxIo {
 public:
  virtual ~BoxIo() = default;

  // Creates `dir` and missing parents with mode 0700.
  virtual void createDirectories(const std::filesystem::path& dir) = 0;
  // Whether anything is at `file` (a dangling symbolic link counts).
  virtual bool exists(const std::filesystem::path& file) = 0;
  // Removes `file`; an absent file is no error.
  virtual void remove(const std::filesystem::path& file) = 0;
  virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Swaps the names `a` and `b` (both exist) in one step; false when the
  // file system cannot, and nothing changed. The default cannot.
  virtual bool exchange(const std::filesystem::path& a, const std::filesystem::path& b);
  // Makes renames and creations in `dir` durable (fsync of the directory).
  virtual void syncDirectory(const std::filesystem::path& dir) = 0;
  // Opens `file` for reading and writing, creating it with mode 0600;
  // `truncate` empties it (only after the checks above passed).
  virtual std::unique_ptr<BoxFile> openFile(const std::filesystem::path& file, bool truncate) = 0;
  // Takes the exclusive lock on `lockFile` (created 0600, checked like a
  // data file) without waiting. Throws BoxLockedError naming `box` when
  // another process holds it.
  virtual std::unique_ptr<BoxLock> lock(const std::filesystem::path& lockFile,
                                        const std::string& box) = 0;
};

// The real file system (POSIX calls; descriptors close on exec).
class PosixBoxIo : public BoxIo {
 public:
  void createDirectories(const std::filesystem::path& dir) override;
  bool exists(const std::filesystem::path& file) override;
  void remove(const std::filesystem::path& file) override;
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool exchange(const std::filesystem::path& a, const std::filesystem::path& b) override;
  void syncDirectory(const std::filesystem::path& dir) override;
  std::unique_ptr<BoxFile> openFile(const std::filesystem::path& file, bool truncate) override;
  std::unique_ptr<BoxLock> lock(const std::filesystem::path& lockFile,
                                const std::string& box) override;
};

}  // namespace pennalo::box
