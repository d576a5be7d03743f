// UnknownCredentialsError: the server refused the credentials (intranet, Untis or Moodle).
#pragma once

#include "data/errors/pennalo_error.h"

namespace pennalo {

class UnknownCredentialsError final : public PennaloError {
 public:
  std::string toClientMessage() const override { return "Unbekannte Anmeldedaten."; }
};

}  // namespace pennalo
