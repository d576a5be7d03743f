/*
 * Builds the error of a non-200 reply and the JSON that the parsers of a 200 reply receive.
 */
#include "data/api/api_call.h"

#include <iostream>

#include "data/errors/unknown_server_response_error.h"

namespace pennalo::detail {

PennaloErrorPtr errorForReply(const ApiResponse& response) {
  if (const Json* object = response.jsonObject()) return errorForJson(*object);
  if (response.kind == ApiResponse::BodyKind::bytes) {
    // Parsed without exceptions: bad bytes give a value that is not an object, which falls through
    // to the unknown-response error.
    Json parsed = Json::parse(response.bytes.begin(), response.bytes.end(), nullptr, false);
    if (parsed.is_object()) return errorForJson(parsed);
  }
  // Only the status goes to the debug line: bodies are never logged.
  std::cout << "Unbekannter Fehler: HTTP " << response.statusCode << " ohne JSON-Fehlerobjekt"
            << std::endl;
  return std::make_shared<UnknownServerResponseError>();
}

Json replyJson(const ApiResponse& response) {
  switch (response.kind) {
    case ApiResponse::BodyKind::json:
      return response.json;
    case ApiResponse::BodyKind::text:
      // The text becomes a JSON string rather than being parsed, so a parser expecting an object
      // reports a string.
      return response.text;
    case ApiResponse::BodyKind::bytes:
      break;
  }
  // Raw bytes are passed on as a JSON binary value.
  return Json::binary(response.bytes);
}

}  // namespace pennalo::detail
