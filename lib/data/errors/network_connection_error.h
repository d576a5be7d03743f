// NetworkConnectionError: the Pennalo server could not be reached (refused, unreachable, not
// resolved, timed out).
#pragma once

#include "data/errors/pennalo_error.h"

namespace pennalo {

class NetworkConnectionError final : public PennaloError {
 public:
  std::string toClientMessage() const override {
    return "Der Pennalo Server ist nicht erreichbar. Stelle sicher dass deine Internetverbindung "
           "funkioniert.";
  }
};

}  // namespace pennalo
