// The states of TermineCubit. They compare by identity, so every download
// reaches the screens, even when it brought the same entries as before.
#pragma once

#include <utility>
#include <vector>

#include "async/state.h"
#include "data/errors/pennalo_error.h"
#include "data/pennalomodels/termin_model.h"

namespace pennalo {

class TermineState : public async::State {};

// Nothing downloaded yet (no account signed in so far).
class TermineInitial : public TermineState {};

class TermineDownloading : public TermineState {};

// `termine`: every entry, sorted by start; `ferien` and `klassenarbeiten`:
// the entries of type terminblocker and klassenarbeit, in the same order.
class TermineDownloaded : public TermineState {
 public:
  explicit TermineDownloaded(std::vector<TerminModel> entries);
  const std::vector<TerminModel> termine;
  const std::vector<TerminModel> ferien;
  const std::vector<TerminModel> klassenarbeiten;
};

class TermineDownloadError : public TermineState {
 public:
  explicit TermineDownloadError(PennaloErrorPtr error) : error(std::move(error)) {}
  const PennaloErrorPtr error;
};

}  // namespace pennalo
