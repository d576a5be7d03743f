// MoodleLoadingCubit: whether the course inspector's page is loading. The
// root object creates it when a screen first reads it; its state carries
// over from one visit of the inspector to the next.
#pragma once

#include <memory>

#include "async/cubit.h"
#include "data/state/moodle_loading/moodle_loading_state.h"

namespace pennalo {

class MoodleLoadingCubit : public async::Cubit<MoodleLoadingState> {
 public:
  MoodleLoadingCubit() : Cubit(std::make_shared<MoodleLoadingInitial>()) {}

  void loadingStarted() { emit(std::make_shared<MoodleLoadingStarted>()); }
  void loadingStopped() { emit(std::make_shared<MoodleLoadingStopped>()); }
};

}  // namespace pennalo
