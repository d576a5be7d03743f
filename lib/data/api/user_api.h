// UserApi: the account calls (token sign-in, registration, legacy token
// exchange) over the shared client. Never throws for transport failures or
// error replies (they are results); a 200 reply of the wrong shape throws
// JsonParseError naming the key.
#pragma once

#include <optional>
#include <string>

#include "async/task.h"
#include "data/api/models/register_result.h"
#include "data/api/pennalo_api_v3.h"
#include "data/api/pennalo_result.h"
#include "data/pennalomodels/pennalo_user.h"

namespace pennalo {

class UserApi {
 public:
  explicit UserApi(PennaloApiV3& api) : api_(api) {}

  // The server's account for the token; its `token` is the one sent.
  async::Task<PennaloResult<PennaloUser>> login(std::string token);
  async::Task<PennaloResult<RegisterResult>> register_(std::string username, std::string password);
  // A 200 reply whose "message" is "Unauthenticated." (an unknown or expired
  // legacy token) is a success without a value.
  async::Task<PennaloResult<std::optional<MigrationResult>>> migrateToken(std::string token);

 private:
  PennaloApiV3& api_;
};

}  // namespace pennalo
