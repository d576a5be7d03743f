// MissingMoodleCredentiasError: the server has no Moodle credentials for the account.
#pragma once

#include "data/errors/pennalo_error.h"

namespace pennalo {

// "Credentias" is the intended spelling of this error's name.
class MissingMoodleCredentiasError final : public PennaloError {
 public:
  std::string toClientMessage() const override {
    return "Es werden deine Moodle-Anmeldedaten benötigt.";
  }
};

}  // namespace pennalo
