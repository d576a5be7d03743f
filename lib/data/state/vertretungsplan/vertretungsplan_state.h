// The states of VertretungsplanCubit. They compare by identity, so every
// emit reaches the subscribers (a filter switch emits a new
// VertretungsplanDownloaded even when nothing else changed).
#pragma once

#include <utility>

#include "async/state.h"
#include "data/api/models/vertretungsplan_result.h"
#include "data/errors/pennalo_error.h"

namespace pennalo {

class VertretungsplanState : public async::State {};

// Nothing loaded yet.
class VertretungsplanInitial : public VertretungsplanState {};

// A load or a filter switch is under way.
class VertretungsplanDownloading : public VertretungsplanState {};

// A plan is available. `result` is the unfiltered plan, `filteredResult` the
// same plan after the subject filter of the signed-in account, and
// `showFiltered` says which of the two the screen shows.
class VertretungsplanDownloaded : public VertretungsplanState {
 public:
  VertretungsplanDownloaded(VertretungsplanResult result, VertretungsplanResult filteredResult,
                            bool showFiltered)
      : result(std::move(result)),
        filteredResult(std::move(filteredResult)),
        showFiltered(showFiltered) {}
  const VertretungsplanResult result;
  const VertretungsplanResult filteredResult;
  const bool showFiltered;
};

// The download failed with `error` (a mapped server or transport failure,
// or UnknownServerResponseError for a 200 reply that is not a plan).
class VertretungsplanDownloadingError : public VertretungsplanState {
 public:
  explicit VertretungsplanDownloadingError(PennaloErrorPtr error) : error(std::move(error)) {}
  const PennaloErrorPtr error;
};

}  // namespace pennalo
