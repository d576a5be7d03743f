// UnknownServerResponseError: an error reply the app does not recognise.
#pragma once

#include "data/errors/pennalo_error.h"

namespace pennalo {

class UnknownServerResponseError final : public PennaloError {
 public:
  std::string toClientMessage() const override {
    return "Der Server hat eine merkwürdige Antwort zurückgesendet. Versuche es bitte später "
           "erneut.";
  }
};

}  // namespace pennalo
