// VertretungsplanApi: the substitution-plan download over the shared client.
// Results as in UserApi.
#pragma once

#include <string>

#include "async/task.h"
#include "data/api/models/vertretungsplan_result.h"
#include "data/api/pennalo_api_v3.h"
#include "data/api/pennalo_result.h"

namespace pennalo {

class VertretungsplanApi {
 public:
  explicit VertretungsplanApi(PennaloApiV3& api) : api_(api) {}

  async::Task<PennaloResult<VertretungsplanResult>> getVertretungsplan(std::string token);

 private:
  PennaloApiV3& api_;
};

}  // namespace pennalo
