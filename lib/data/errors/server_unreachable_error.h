// ServerUnreachableError: the server reports that the school's Moodle or intranet server is down.
#pragma once

#include "data/errors/pennalo_error.h"

namespace pennalo {

class ServerUnreachableError final : public PennaloError {
 public:
  std::string toClientMessage() const override {
    return "Der Schulserver ist derzeit leider nicht erreichbar. Bitte versuche es später erneut.";
  }
};

}  // namespace pennalo
