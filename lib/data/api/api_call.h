// The one way every feature API object turns a call of PennaloApiV3 into a
// PennaloResult: a raised failure goes to handleException; a 200 reply is
// parsed by the feature (a parse error is not mapped: it escapes to the
// caller); any other status becomes the error its body describes.
#pragma once

#include <exception>
#include <optional>
#include <utility>

#include "async/task.h"
#include "data/api/pennalo_api_v3.h"
#include "data/api/pennalo_result.h"

namespace pennalo::detail {

// The error of a reply whose status is not 200. A body that is not a JSON
// object (a proxy's error page, an empty body) is UnknownServerResponseError;
// raw bytes are read as the UTF-8 text of a JSON object.
PennaloErrorPtr errorForReply(const ApiResponse& response);

// The body of a 200 reply as JSON for the parsers: the decoded JSON, or the
// text as a JSON string, so that "expected an object" names what came.
Json replyJson(const ApiResponse& response);

template <class T, class Parse>
async::Task<PennaloResult<T>> toResult(async::Task<ApiResponse> call, Parse parse) {
  std::optional<ApiResponse> response;
  std::exception_ptr failure;
  try {
    response.emplace(co_await std::move(call));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) co_return PennaloResult<T>::handleException(failure);
  if (response->statusCode == 200) co_return PennaloResult<T>(parse(*response));
  co_return PennaloResult<T>::failure(errorForReply(*response));
}

}  // namespace pennalo::detail
