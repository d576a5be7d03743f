// UnknownError: any other failure; its message is shown unchanged.
#pragma once

#include <string>

#include "data/errors/pennalo_error.h"

namespace pennalo {

class UnknownError final : public PennaloError {
 public:
  // The text screens use for states they do not expect.
  static constexpr const char* kGenericMessage =
      "Unbekannter Fehler. Bitte versuche es später erneut.";

  explicit UnknownError(std::string message) : message_(std::move(message)) {}

  const std::string& message() const { return message_; }
  std::string toClientMessage() const override { return message_; }
  bool equals(const PennaloError& other) const override {
    auto* o = dynamic_cast<const UnknownError*>(&other);
    return o != nullptr && o->message_ == message_;
  }

 private:
  std::string message_;
};

}  // namespace pennalo
