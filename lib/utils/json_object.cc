/*
 * Implements strict typed reads from a JSON object. Each reader finds its key through required or
 * optional, checks the JSON type, and otherwise throws JsonParseError through fail, with the key
 * as path and a typeProblem message. JsonParseError builds its what() text from path and problem.
 * within rebuilds the error under an outer path, so nested reads report a full path.
 */
#include "utils/json_object.h"

#include <limits>

namespace pennalo {

// what() reads, for example, JSON key "a.b": missing, or JSON value: followed by the problem when
// the path is empty.
JsonParseError::JsonParseError(std::string path, std::string problem)
    : std::runtime_error("JSON " + (path.empty() ? std::string("value") : "key \"" + path + "\"") +
                         ": " + problem),
      path_(std::move(path)),
      problem_(std::move(problem)) {}

JsonParseError JsonParseError::within(std::string_view outer) const {
  std::string joined(outer);
  if (!path_.empty()) {
    // Array indexes attach without a dot: outer "list" with path "[2].x" gives "list[2].x", while
    // outer "tag1" with "x" gives "tag1.x".
    if (path_.front() != '[') joined += '.';
    joined += path_;
  }
  return JsonParseError(joined, problem_);
}

JsonObject::JsonObject(const Json& value) : value_(&value) {
  if (!value.is_object()) throw JsonParseError("", typeProblem("an object", value));
}

void JsonObject::fail(std::string_view key, std::string problem) {
  throw JsonParseError(std::string(key), std::move(problem));
}

std::string JsonObject::typeProblem(std::string_view expected, const Json& got) {
  return "expected " + std::string(expected) + ", got " + got.type_name();
}

const Json& JsonObject::required(std::string_view key) const {
  auto it = value_->find(key);
  // fail never returns, so the dereference below is never reached for an absent key.
  if (it == value_->end()) fail(key, "missing");
  if (it->is_null()) fail(key, "is null");
  return *it;
}

const Json* JsonObject::optional(std::string_view key) const {
  auto it = value_->find(key);
  if (it == value_->end() || it->is_null()) return nullptr;
  return &*it;
}

std::string JsonObject::string(std::string_view key) const {
  const Json& v = required(key);
  if (!v.is_string()) fail(key, typeProblem("a string", v));
  return v.get<std::string>();
}

std::optional<std::string> JsonObject::optionalString(std::string_view key) const {
  const Json* v = optional(key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) fail(key, typeProblem("a string", *v));
  return v->get<std::string>();
}

std::int64_t JsonObject::integer(std::string_view key) const {
  const Json& v = required(key);
  // nlohmann::json stores parsed non-negative integers as unsigned, so they are range-checked
  // here: 9223372036854775807 passes and 9223372036854775808 fails.
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      fail(key, "integer out of range");
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  }
  if (!v.is_number_integer()) fail(key, typeProblem("an integer", v));
  return v.get<std::int64_t>();
}

double JsonObject::number(std::string_view key) const {
  const Json& v = required(key);
  // is_number accepts integers too, so 3 reads as 3.0.
  if (!v.is_number()) fail(key, typeProblem("a number", v));
  return v.get<double>();
}

std::optional<double> JsonObject::optionalNumber(std::string_view key) const {
  // Absent or null gives nullopt; any other value goes through number(), which applies the type
  // check.
  if (optional(key) == nullptr) return std::nullopt;
  return number(key);
}

bool JsonObject::boolean(std::string_view key) const {
  const Json& v = required(key);
  if (!v.is_boolean()) fail(key, typeProblem("a boolean", v));
  return v.get<bool>();
}

std::optional<bool> JsonObject::optionalBoolean(std::string_view key) const {
  if (optional(key) == nullptr) return std::nullopt;
  return boolean(key);
}

const Json& JsonObject::array(std::string_view key) const {
  const Json& v = required(key);
  if (!v.is_array()) fail(key, typeProblem("an array", v));
  return v;
}

JsonObject JsonObject::object(std::string_view key) const {
  const Json& v = required(key);
  if (!v.is_object()) fail(key, typeProblem("an object", v));
  return JsonObject(v);
}

}  // namespace pennalo
