// TerminApi: the school calendar download over the shared client. Results as
// in UserApi.
#pragma once

#include <string>

#include "async/task.h"
#include "data/api/models/termine_result.h"
#include "data/api/pennalo_api_v3.h"
#include "data/api/pennalo_result.h"

namespace pennalo {

class TerminApi {
 public:
  explicit TerminApi(PennaloApiV3& api) : api_(api) {}

  async::Task<PennaloResult<TermineResult>> getTermine(std::string token);

 private:
  PennaloApiV3& api_;
};

}  // namespace pennalo
