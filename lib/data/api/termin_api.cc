/*
 * Wraps the shared client's calendar request into a PennaloResult whose value is the reply parsed
 * as TermineResult.
 */
#include "data/api/termin_api.h"

#include "data/api/api_call.h"

namespace pennalo {

async::Task<PennaloResult<TermineResult>> TerminApi::getTermine(std::string token) {
  return detail::toResult<TermineResult>(api_.termine(std::move(token)), [](const ApiResponse& r) {
    return TermineResult::parseJson(detail::replyJson(r));
  });
}

}  // namespace pennalo
