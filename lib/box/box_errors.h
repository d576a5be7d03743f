// The errors of the box store. Every failure derives from BoxError, so a
// caller that only wants to know "the store failed" catches that.
#pragma once

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace pennalo::box {

class BoxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A key that cannot be stored (integer out of range, string too long or not UTF-8).
class BoxKeyError : public BoxError {
 public:
  using BoxError::BoxError;
};

// Reading a value as a type it does not have.
class BoxTypeError : public BoxError {
 public:
  using BoxError::BoxError;
};

// The content of an intact frame (its CRC matches) cannot be read: an unknown
// key kind or type byte, bad padding, a failing adapter, a short payload.
// Unlike a broken frame this is never repaired by cutting the file.
class BoxFormatError : public BoxError {
 public:
  using BoxError::BoxError;
};

// A file operation failed; the message names the file and the system error,
// and code() is that error's errno value (0 when there is none).
class BoxIoError : public BoxError {
 public:
  explicit BoxIoError(const std::string& message, int code = 0) : BoxError(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// A path of the store names something the store does not own: a symbolic
// link, a directory, a FIFO or another special file, or a file of another
// user. The store never reads, writes or truncates such a thing.
class BoxUnsafeFileError : public BoxIoError {
 public:
  BoxUnsafeFileError(std::filesystem::path path, const std::string& message, int code)
      : BoxIoError(message, code), path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Opening a box failed; the message names the box and the cause. cause()
// is the error that made it fail (null when this is the cause itself), so a
// caller can tell a full disk from a damaged file.
class BoxOpenError : public BoxError {
 public:
  BoxOpenError(std::string box, const std::string& message, std::exception_ptr cause = nullptr)
      : BoxError(message), box_(std::move(box)), cause_(std::move(cause)) {}
  const std::string& box() const { return box_; }
  const std::exception_ptr& cause() const { return cause_; }

 private:
  std::string box_;
  std::exception_ptr cause_;
};

// The box is held by another process (its lock file is locked).
class BoxLockedError : public BoxOpenError {
 public:
  using BoxOpenError::BoxOpenError;
};

}  // namespace pennalo::box
