// UntisHasProblemsError: the server reports a failure of the timetable system.
#pragma once

#include "data/errors/pennalo_error.h"

namespace pennalo {

class UntisHasProblemsError final : public PennaloError {
 public:
  std::string toClientMessage() const override {
    return "Es gibt gerade Schwierigkeiten mit Untis. Bitte versuche es später erneut.";
  }
};

}  // namespace pennalo
