#include "box/box_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pennalo::box {
namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& file, int err) {
  throw BoxIoError(what + " " + file.string() + ": " + std::strerror(err), err);
}

[[noreturn]] void refuse(const std::filesystem::path& file, const std::string& why, int err) {
  throw BoxUnsafeFileError(file,
                           "Refusing to open " + file.string() + ": " + why +
                               "; the box store only opens its own regular files",
                           err);
}

// Opens `file` for reading and writing, creating it 0600, but only when it
// is (or becomes) a regular file owned by this user: the last component is
// never followed as a symbolic link, and a FIFO cannot block the open
// (O_NONBLOCK, cleared again afterwards). Nothing is truncated here; `size`
// receives the file's size when given.
int openOwnRegularFile(const std::filesystem::path& file, std::uint64_t* size = nullptr) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    int err = errno;
    if (err == ELOOP) refuse(file, "it is a symbolic link", err);
    if (err == EISDIR) refuse(file, "it is a directory", err);
    fail("Cannot open", file, err);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    fail("Cannot stat", file, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    refuse(file, S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file", EINVAL);
  }
  if (st.st_uid != ::geteuid()) {
    ::close(fd);
    refuse(file, "it belongs to another user", EPERM);
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (size != nullptr) *size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

class BufferContent final : public FileContent {
 public:
  explicit BufferContent(Bytes bytes) : bytes_(std::move(bytes)) {}
  std::span<const std::uint8_t> bytes() const override { return bytes_; }

 private:
  Bytes bytes_;
};

class MappedContent final : public FileContent {
 public:
  MappedContent(void* data, std::size_t size) : data_(data), size_(size) {}
  ~MappedContent() override { ::munmap(data_, size_); }
  std::span<const std::uint8_t> bytes() const override {
    return {static_cast<const std::uint8_t*>(data_), size_};
  }

 private:
  void* data_;
  std::size_t size_;
};

class PosixFile final : public BoxFile {
 public:
  PosixFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { ::close(fd_); }

  std::uint64_t size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail("Cannot stat", path_, errno);
    return static_cast<std::uint64_t>(st.st_size);
  }

  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::size_t done = 0;
    while (done < into.size()) {
      ssize_t n =
          ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("Cannot read", path_, errno);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                           static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("Cannot write", path_, errno);
      }
      done += static_cast<std::size_t>(n);
    }
  }

  void sync() override {
    if (::fdatasync(fd_) != 0) fail("Cannot sync", path_, errno);
  }

  std::unique_ptr<FileContent> readAll() override {
    std::uint64_t length = size();
    if (length == 0) return std::make_unique<BufferContent>(Bytes());
    void* data = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, 0);
    if (data == MAP_FAILED) return BoxFile::readAll();
    return std::make_unique<MappedContent>(data, length);
  }

  void truncate(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail("Cannot truncate", path_, errno);
  }

 private:
  int fd_;
  std::filesystem::path path_;
};

class PosixLock final : public BoxLock {
 public:
  PosixLock(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~PosixLock() override {
    ::unlink(path_.c_str());
    ::close(fd_);  // releases the flock
  }

 private:
  int fd_;
  std::filesystem::path path_;
};

}  // namespace

std::unique_ptr<FileContent> BoxFile::readAll() {
  Bytes bytes(size());
  bytes.resize(readAt(0, bytes));
  return std::make_unique<BufferContent>(std::move(bytes));
}

void PosixBoxIo::createDirectories(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      fail("Cannot create the directory", partial, errno);
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) fail("Cannot create the directory", dir, errno);
  if (!S_ISDIR(st.st_mode)) fail("Not a directory:", dir, ENOTDIR);
}

bool PosixBoxIo::exists(const std::filesystem::path& file) {
  // A symbolic link exists even when it dangles: it must be refused, not
  // replaced by a new file created at its target.
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  fail("Cannot stat", file, errno);
}

void PosixBoxIo::remove(const std::filesystem::path& file) {
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) fail("Cannot delete", file, errno);
}

void PosixBoxIo::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) fail("Cannot rename", from, errno);
}

bool BoxIo::exchange(const std::filesystem::path&, const std::filesystem::path&) { return false; }

bool PosixBoxIo::exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  int err = errno;
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) return false;
  fail("Cannot exchange", a, err);
}

void PosixBoxIo::syncDirectory(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail("Cannot open the directory", dir, errno);
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) fail("Cannot sync the directory", dir, err);
}

std::unique_ptr<BoxFile> PosixBoxIo::openFile(const std::filesystem::path& file, bool truncate) {
  if (truncate) {
    // Usually nothing is at a compaction file's name: creating it
    // exclusively makes a new regular file of ours (an existing name, a
    // symbolic link included, fails with EEXIST), so the checks below are
    // not needed, nor their four system calls per compaction.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return std::make_unique<PosixFile>(fd, file);
    if (errno != EEXIST) fail("Cannot open", file, errno);
  }
  std::uint64_t size = 0;
  int fd = openOwnRegularFile(file, &size);
  auto opened = std::make_unique<PosixFile>(fd, file);
  // Emptied only once it is known to be our own regular file, and only when
  // it holds anything: on ext4, cutting a file to zero marks it to be
  // flushed to the disk when it is closed, which a compaction's fresh copy
  // (closed when the next compaction replaces it) must not pay for.
  if (truncate && size != 0) opened->truncate(0);
  return opened;
}

std::unique_ptr<BoxLock> PosixBoxIo::lock(const std::filesystem::path& lockFile,
                                          const std::string& box) {
  // A closing owner unlinks the lock file while it still holds the lock. A
  // lock taken on such an unlinked file protects nothing, so after locking
  // we check that the path still names the locked file, and retry if not.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = openOwnRegularFile(lockFile);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK)
        throw BoxLockedError(
            box, "The box \"" + box +
                     "\" is already in use by another process (locked: " + lockFile.string() + ")");
      fail("Cannot lock", lockFile, err);
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::stat(lockFile.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      return std::make_unique<PosixLock>(fd, lockFile);
    ::close(fd);
  }
  fail("Cannot lock", lockFile, EAGAIN);
}

}  // namespace pennalo::box
