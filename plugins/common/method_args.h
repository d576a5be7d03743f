// Small helpers shared by the native plug-ins for reading a call's JSON
// arguments and answering it. Header-only: each plug-in is its own library.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "pennalo_engine/pennalo_engine.h"

namespace pennalo::plugins {

// The call's arguments as a JSON object; nullopt when they are not one.
inline std::optional<nlohmann::json> argumentsObject(PennaloMethodCall* call) {
  const gchar* text = pennalo_method_call_get_args(call);
  nlohmann::json args = nlohmann::json::parse(text != nullptr ? text : "", nullptr, false);
  if (args.is_discarded() || !args.is_object()) return std::nullopt;
  return args;
}

// The string field `key`; nullopt when it is missing or not a string.
inline std::optional<std::string> stringField(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

inline void respondBadArgs(PennaloMethodCall* call, const std::string& what) {
  pennalo_method_call_respond_error(call, "bad_args", what.c_str());
}

inline void respondUnknownMethod(PennaloMethodCall* call) {
  std::string message =
      std::string("Unknown method \"") + pennalo_method_call_get_method(call) + "\".";
  pennalo_method_call_respond_error(call, "unknown_method", message.c_str());
}

// A JSON text for a string result.
inline std::string jsonString(const std::string& value) { return nlohmann::json(value).dump(); }

}  // namespace pennalo::plugins
