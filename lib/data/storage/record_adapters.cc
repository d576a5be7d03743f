#include "data/storage/record_adapters.h"

namespace pennalo {

// The token is taken from the record's own "token" field and passed to PennaloUser::fromJson with
// the rest.
PennaloUser readStoredPennaloUser(const Json& json) {
  std::string token = JsonObject(json).string("token");
  return PennaloUser::fromJson(json, std::move(token));
}

}  // namespace pennalo
