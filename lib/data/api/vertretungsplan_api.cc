/*
 * Wraps the shared client's substitution-plan request into a PennaloResult whose value is the body
 * parsed as VertretungsplanResult.
 */
#include "data/api/vertretungsplan_api.h"

#include "data/api/api_call.h"

namespace pennalo {

async::Task<PennaloResult<VertretungsplanResult>> VertretungsplanApi::getVertretungsplan(
    std::string token) {
  return detail::toResult<VertretungsplanResult>(
      api_.vertretungsplan(std::move(token)),
      [](const ApiResponse& r) { return VertretungsplanResult::fromJson(detail::replyJson(r)); });
}

}  // namespace pennalo
