// The states of MoodleLoadingCubit (whether the inspector's page is
// loading); they compare by identity.
#pragma once

#include "async/state.h"

namespace pennalo {

class MoodleLoadingState : public async::State {};
class MoodleLoadingInitial : public MoodleLoadingState {};
class MoodleLoadingStarted : public MoodleLoadingState {};
class MoodleLoadingStopped : public MoodleLoadingState {};

}  // namespace pennalo
