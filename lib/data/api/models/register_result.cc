/*
 * Reads the registration and token-migration replies into plain structs through JsonObject; the
 * registration's moodleRequired is read, so it must parse, but is dropped.
 */
#include "data/api/models/register_result.h"

namespace pennalo {

RegisterResult RegisterResult::fromJson(const Json& json) {
  JsonObject o(json);
  RegisterResult r;
  r.token = o.string("token");
  (void)o.boolean("moodleRequired");
  r.untisRequired = o.boolean("untisRequired");
  return r;
}

MigrationResult MigrationResult::fromJson(const Json& json) {
  JsonObject o(json);
  return {o.string("username"), o.string("token")};
}

}  // namespace pennalo
