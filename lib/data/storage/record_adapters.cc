#include "data/storage/record_adapters.h"

namespace pennalo {

PennaloUser PennaloUserAdapter::fromJsonText(const Json& json) const {
  std::string token = JsonObject(json).string("token");
  return PennaloUser::fromJson(json, std::move(token));
}

}  // namespace pennalo
