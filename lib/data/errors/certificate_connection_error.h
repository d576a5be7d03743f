// CertificateConnectionError: the server's certificate does not lead to the pinned one.
#pragma once

#include "data/errors/pennalo_error.h"

namespace pennalo {

class CertificateConnectionError final : public PennaloError {
 public:
  std::string toClientMessage() const override {
    return "Die Sicherheit der Verbindung kann nicht garantiert werden. Bitte versuche es später "
           "erneut.";
  }
};

}  // namespace pennalo
