// UnauthenticatedError: the server no longer accepts the account's token.
#pragma once

#include "data/errors/pennalo_error.h"

namespace pennalo {

class UnauthenticatedError final : public PennaloError {
 public:
  std::string toClientMessage() const override {
    return "Du bist nicht authentifiziert. Du musst dich neu anmelden.";
  }
};

}  // namespace pennalo
