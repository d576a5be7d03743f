// The states of StundenplanCubit. They compare by identity: every emitted
// state reaches the subscribers.
#pragma once

#include <utility>

#include "async/state.h"
#include "data/errors/pennalo_error.h"
#include "data/pennalomodels/stundenplan_model.h"

namespace pennalo {

class StundenplanState : public async::State {};

// Nothing loaded yet.
class StundenplanInitial : public StundenplanState {};

// A download or a cache read is under way.
class StundenplanDownloading : public StundenplanState {};

// A timetable is available.
class StundenplanDownloaded : public StundenplanState {
 public:
  explicit StundenplanDownloaded(StundenplanModel stundenplan)
      : stundenplan(std::move(stundenplan)) {}
  const StundenplanModel stundenplan;
};

// The account must first sign in to Untis.
class StundenplanUntisLoginRequired : public StundenplanState {};

class StundenplanDownloadError : public StundenplanState {
 public:
  explicit StundenplanDownloadError(PennaloErrorPtr error) : error(std::move(error)) {}
  const PennaloErrorPtr error;
};

}  // namespace pennalo
