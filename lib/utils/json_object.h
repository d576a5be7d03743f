// Strict reading of JSON objects for the models' fromJson. Every reader fails
// with JsonParseError naming the key (as a path such as
// "tag1.vertretungen[2].datum") on a missing key, a null where none is
// allowed, a value of the wrong type, or a value its converter refuses.
// Nothing is defaulted here; optional readers say so in their name.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pennalo {

using Json = nlohmann::ordered_json;

class JsonParseError : public std::runtime_error {
 public:
  JsonParseError(std::string path, std::string problem);
  // The key path ("" for the top-level value).
  const std::string& path() const { return path_; }
  const std::string& problem() const { return problem_; }
  // The same error seen from one level up: `outer` + "." + path.
  JsonParseError within(std::string_view outer) const;

 private:
  std::string path_;
  std::string problem_;
};

// A read-only view of a JSON value that must be an object. Holds a reference:
// the value must outlive the view.
class JsonObject {
 public:
  // Throws JsonParseError (path "") when `value` is not an object.
  explicit JsonObject(const Json& value);

  const Json& json() const { return *value_; }

  // The value at `key`; absent or null fails.
  const Json& required(std::string_view key) const;
  // The value at `key`, or nullptr when absent or null.
  const Json* optional(std::string_view key) const;

  std::string string(std::string_view key) const;
  std::optional<std::string> optionalString(std::string_view key) const;
  std::int64_t integer(std::string_view key) const;
  // Any JSON number, integer or not.
  double number(std::string_view key) const;
  std::optional<double> optionalNumber(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> optionalBoolean(std::string_view key) const;
  const Json& array(std::string_view key) const;
  JsonObject object(std::string_view key) const;

  // Runs `read(value)` on the required value at `key`; a JsonParseError from
  // inside gets `key` in front of its path, and std::invalid_argument (a
  // refused date, colour, Base64 text) becomes a JsonParseError at `key`.
  template <class F>
  auto field(std::string_view key, F&& read) const -> decltype(read(std::declval<const Json&>()));

  // A required string passed through `convert(std::string)`.
  template <class F>
  auto converted(std::string_view key, F&& convert) const
      -> decltype(convert(std::declval<const std::string&>()));

  // A required array whose elements are objects, each read with
  // `read(JsonObject)`.
  template <class F>
  auto list(std::string_view key, F&& read) const
      -> std::vector<decltype(read(std::declval<const JsonObject&>()))>;
  // As list(), but absent or null gives none.
  template <class F>
  auto optionalList(std::string_view key, F&& read) const
      -> std::optional<std::vector<decltype(read(std::declval<const JsonObject&>()))>>;
  // As list(), for readers that build up a result themselves: runs
  // `read(JsonObject)` on each element in order.
  template <class F>
  void each(std::string_view key, F&& read) const;

 private:
  [[noreturn]] static void fail(std::string_view key, std::string problem);
  static std::string typeProblem(std::string_view expected, const Json& got);

  const Json* value_;
};

template <class F>
auto JsonObject::field(std::string_view key, F&& read) const
    -> decltype(read(std::declval<const Json&>())) {
  const Json& v = required(key);
  try {
    return read(v);
  } catch (const JsonParseError& e) {
    throw e.within(key);
  } catch (const std::invalid_argument& e) {
    fail(key, e.what());
  }
}

template <class F>
auto JsonObject::converted(std::string_view key, F&& convert) const
    -> decltype(convert(std::declval<const std::string&>())) {
  const std::string text = string(key);
  try {
    return convert(text);
  } catch (const std::invalid_argument& e) {
    fail(key, e.what());
  }
}

template <class F>
void JsonObject::each(std::string_view key, F&& read) const {
  const Json& items = array(key);
  for (std::size_t i = 0; i < items.size(); ++i) {
    try {
      read(JsonObject(items[i]));
    } catch (const JsonParseError& e) {
      throw e.within(std::string(key) + "[" + std::to_string(i) + "]");
    }
  }
}

template <class F>
auto JsonObject::list(std::string_view key, F&& read) const
    -> std::vector<decltype(read(std::declval<const JsonObject&>()))> {
  std::vector<decltype(read(std::declval<const JsonObject&>()))> out;
  out.reserve(array(key).size());
  each(key, [&](const JsonObject& item) { out.push_back(read(item)); });
  return out;
}

template <class F>
auto JsonObject::optionalList(std::string_view key, F&& read) const
    -> std::optional<std::vector<decltype(read(std::declval<const JsonObject&>()))>> {
  if (optional(key) == nullptr) return std::nullopt;
  return list(key, std::forward<F>(read));
}

}  // namespace pennalo
