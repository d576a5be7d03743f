// MoodleAvatarWidget: the content of the dashboard header's avatar circle
// while the account is not offline, following MoodleAvatarCubit: a progress
// spinner while downloading, the decoded picture (covering the circle) once
// downloaded, and the plain account-circle icon in every other state or for
// bytes that do not decode. The holder must outlive the view.
#pragma once

#include "data/state/moodle_avatar/moodle_avatar_state.h"
#include "toolkit/state_view.h"

namespace pennalo {

class MoodleAvatarCubit;

class MoodleAvatarWidget : public toolkit::StateView<MoodleAvatarState> {
 public:
  MoodleAvatarWidget(MoodleAvatarCubit& avatar, int size);
};

}  // namespace pennalo
