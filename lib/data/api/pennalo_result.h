// PennaloResult<T>: the outcome of one server call, either the parsed result
// or one PennaloError; immutable once built.
//
// handleException classifies a failure the call raised:
//   - a TLS certificate that failed verification -> CertificateConnectionError;
//   - a refused, reset or unreachable connection, a failed name lookup, or a
//     time-out -> NetworkConnectionError;
//   - anything else -> a debug line on standard output and UnknownError with
//     UnknownError::kGenericMessage.
// handleJson reads the JSON error object of a reply whose status is not 200;
// the first present key decides: "missing_moodle_credentials", "message",
// "error" (see pennalo_result.cc); none of them, or a body that is not a JSON
// object at all, is UnknownServerResponseError.
#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

#include "data/errors/pennalo_error.h"
#include "utils/json_object.h"

namespace pennalo {

// The error for a failure raised by a server call.
PennaloErrorPtr errorForException(std::exception_ptr exception);
// The error for the body of a reply whose status is not 200.
PennaloErrorPtr errorForJson(const Json& json);

// The result type of calls that succeed without a value.
using NoResult = std::monostate;

template <class T>
class PennaloResult {
 public:
  // A successful result.
  explicit PennaloResult(T result) : result_(std::move(result)) {}

  static PennaloResult failure(PennaloErrorPtr error) {
    if (!error) throw std::logic_error("PennaloResult::failure without an error");
    PennaloResult r;
    r.error_ = std::move(error);
    return r;
  }
  static PennaloResult handleException(std::exception_ptr exception) {
    return failure(errorForException(std::move(exception)));
  }
  static PennaloResult handleJson(const Json& json) { return failure(errorForJson(json)); }

  bool success() const { return error_ == nullptr; }

  // The parsed result; reading it from a failed result is a programming fault
  // (std::logic_error).
  const T& result() const {
    if (!result_) throw std::logic_error("PennaloResult: no result on a failed call");
    return *result_;
  }
  T& result() {
    if (!result_) throw std::logic_error("PennaloResult: no result on a failed call");
    return *result_;
  }

  // The failure; null on success.
  const PennaloErrorPtr& error() const { return error_; }

 private:
  PennaloResult() = default;
  std::optional<T> result_;
  PennaloErrorPtr error_;
};

}  // namespace pennalo
