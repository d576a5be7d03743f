// UntisApi: the timetable calls over the shared client (Untis sign-in,
// timetable, timetable PDF). Results as in UserApi.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "async/task.h"
#include "data/api/models/stundenplan_result.h"
#include "data/api/pennalo_api_v3.h"
#include "data/api/pennalo_result.h"

namespace pennalo {

class UntisApi {
 public:
  explicit UntisApi(PennaloApiV3& api) : api_(api) {}

  // The reply's boolean "success". Carries whatever token the last token call
  // left on the client.
  async::Task<PennaloResult<bool>> login(std::string username, std::string password);
  async::Task<PennaloResult<StundenplanResult>> getStundenplan(std::string token);
  // The PDF bytes as received. An error reply's bytes are read as the UTF-8
  // text of the server's JSON error object (anything else is
  // UnknownServerResponseError).
  async::Task<PennaloResult<std::vector<std::uint8_t>>> getStundenplanPDF(std::string token,
                                                                          bool dark);

 private:
  PennaloApiV3& api_;
};

}  // namespace pennalo
