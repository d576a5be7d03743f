// The states of StundenplanPdfCubit. They compare by identity: every emitted
// state reaches the subscribers.
#pragma once

#include <filesystem>
#include <utility>

#include "async/state.h"
#include "data/errors/pennalo_error.h"

namespace pennalo {

class StundenplanPdfState : public async::State {};

// Ready to choose a design.
class StundenplanPdfInitial : public StundenplanPdfState {};

// The PDF is being fetched and saved.
class StundenplanPdfDownloading : public StundenplanPdfState {};

// The file was saved at `path`.
class StundenplanPdfDownloaded : public StundenplanPdfState {
 public:
  explicit StundenplanPdfDownloaded(std::filesystem::path path) : path(std::move(path)) {}
  const std::filesystem::path path;
};

class StundenplanPdfDownloadError : public StundenplanPdfState {
 public:
  explicit StundenplanPdfDownloadError(PennaloErrorPtr error) : error(std::move(error)) {}
  const PennaloErrorPtr error;
};

}  // namespace pennalo
