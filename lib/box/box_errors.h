// The errors of the box store. Every failure derives from BoxError, so a
// caller that only wants to know "the store failed" catches that.
#pragma once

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

// A file operation failed; the message names the file and the system error.
class BoxIoError : public BoxError {
 public:
  using BoxError::BoxError;
};

// Opening a box failed; the message names the box and the cause.
class BoxOpenError : public BoxError {
 public:
  BoxOpenError(std::string box, const std::string& message)
      : BoxError(message), box_(std::move(box)) {}
  const std::string& box() const { return box_; }

 private:
  std::string box_;
};

// The box is held by another process (its lock file is locked).
class BoxLockedError : public BoxOpenError {
 public:
  using BoxOpenError::BoxOpenError;
};

}  // namespace pennalo::box
