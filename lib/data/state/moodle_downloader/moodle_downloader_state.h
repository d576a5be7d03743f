// The states of MoodleDownloaderCubit. They compare by class and fields;
// all MoodleDownloaderFinished states compare equal.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "async/state.h"
#include "data/errors/pennalo_error.h"

namespace pennalo {

class MoodleDownloaderState : public async::State {};

// No question open.
class MoodleDownloaderInitial : public async::EqualByKind<MoodleDownloaderState> {};

// Base of the states that carry the file name.
class MoodleDownloaderNamedState : public MoodleDownloaderState {
 public:
  explicit MoodleDownloaderNamedState(std::string suggestedFilename)
      : suggestedFilename(std::move(suggestedFilename)) {}
  bool equals(const async::State& other) const override {
    return typeid(*this) == typeid(other) &&
           static_cast<const MoodleDownloaderNamedState&>(other).suggestedFilename ==
               suggestedFilename;
  }
  const std::string suggestedFilename;
};

// The dialog asks whether to download this file.
class MoodleDownloaderFileDownloadAsked : public MoodleDownloaderNamedState {
 public:
  using MoodleDownloaderNamedState::MoodleDownloaderNamedState;
};

// The download has begun.
class MoodleDownloaderFileDownloadingStart : public MoodleDownloaderNamedState {
 public:
  using MoodleDownloaderNamedState::MoodleDownloaderNamedState;
};

// `progress`: the fraction received (received bytes ÷ total bytes).
class MoodleDownloaderFileDownloadProgress : public MoodleDownloaderNamedState {
 public:
  MoodleDownloaderFileDownloadProgress(std::string suggestedFilename, double progress)
      : MoodleDownloaderNamedState(std::move(suggestedFilename)), progress(progress) {}
  bool equals(const async::State& other) const override {
    auto* o = dynamic_cast<const MoodleDownloaderFileDownloadProgress*>(&other);
    return o && MoodleDownloaderNamedState::equals(other) && o->progress == progress;
  }
  const double progress;
};

// Done: `file` is the saved file.
class MoodleDownloaderFinished : public async::EqualByKind<MoodleDownloaderState> {
 public:
  explicit MoodleDownloaderFinished(std::filesystem::path file) : file(std::move(file)) {}
  const std::filesystem::path file;
};

class MoodleDownloaderError : public MoodleDownloaderState {
 public:
  explicit MoodleDownloaderError(PennaloErrorPtr error) : error(std::move(error)) {}
  bool equals(const async::State& other) const override {
    auto* o = dynamic_cast<const MoodleDownloaderError*>(&other);
    return o && o->error && error && o->error->equals(*error);
  }
  const PennaloErrorPtr error;
};

// The text of the dialog for a progress state: the fraction × 100 with one
// decimal and "% Abgeschlossen" ("25.0% Abgeschlossen").
std::string downloadProgressText(double progress);

}  // namespace pennalo
