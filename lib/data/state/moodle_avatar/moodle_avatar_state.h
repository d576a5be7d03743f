// The states of MoodleAvatarCubit; they compare by identity.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "async/state.h"

namespace pennalo {

class MoodleAvatarState : public async::State {};

// Nothing fetched yet.
class MoodleAvatarInitial : public MoodleAvatarState {};

// Fetching the picture.
class MoodleAvatarDownloading : public MoodleAvatarState {};

// The encoded picture (PNG, JPEG, ...), ready to be decoded and shown.
class MoodleAvatarDownloaded : public MoodleAvatarState {
 public:
  explicit MoodleAvatarDownloaded(std::vector<std::uint8_t> avatar) : avatar(std::move(avatar)) {}
  const std::vector<std::uint8_t> avatar;
};

// Fetching failed; the error itself is not kept.
class MoodleAvatarDownloadFailed : public MoodleAvatarState {};

}  // namespace pennalo
