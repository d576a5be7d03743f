// Keys and values of the box store.
//
// BoxKey is either an unsigned 32-bit integer or a string of at most 255
// UTF-8 bytes; constructing one out of range throws BoxKeyError. Keys order
// integers before strings, integers ascending, strings by their UTF-16 code
// units (the order in which a box lists its entries).
//
// BoxValue is one stored value: null, an integer, a double, a boolean, a
// string, a byte list, typed lists, a mixed list, a map, or a record (an app
// object written by a registered TypeAdapter). Records are held immutable and
// shared; copying a BoxValue never copies a record.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "box/box_errors.h"

namespace pennalo::box {

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates).
bool isValidUtf8(std::string_view text);

// Orders UTF-8 strings by their UTF-16 code units.
std::strong_ordering compareUtf16(std::string_view a, std::string_view b);

class BoxKey {
 public:
  static constexpr std::uint64_t kMaxInt = 0xFFFFFFFFu;
  static constexpr std::size_t kMaxStringBytes = 255;

  template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>) BoxKey(I value)
      : v_(checkedInt(value)) {}                             // NOLINT: implicit like a literal key
  BoxKey(std::string value);                                 // NOLINT
  BoxKey(const char* value) : BoxKey(std::string(value)) {}  // NOLINT
  BoxKey(std::string_view value) : BoxKey(std::string(value)) {}  // NOLINT

  bool isInt() const { return v_.index() == 0; }
  bool isString() const { return v_.index() == 1; }
  std::uint32_t asInt() const;
  const std::string& asString() const;

  // For messages: the integer, or the string in double quotes.
  std::string describe() const;

  friend bool operator==(const BoxKey& a, const BoxKey& b) { return a.v_ == b.v_; }
  friend std::strong_ordering operator<=>(const BoxKey& a, const BoxKey& b);

 private:
  template <class I>
  static std::uint32_t checkedInt(I value) {
    if constexpr (std::is_signed_v<I>) {
      if (value < 0) throwIntRange(static_cast<long long>(value));
    }
    if (static_cast<unsigned long long>(value) > kMaxInt)
      throwIntRange(static_cast<long long>(static_cast<unsigned long long>(value)));
    return static_cast<std::uint32_t>(value);
  }
  [[noreturn]] static void throwIntRange(long long value);

  std::variant<std::uint32_t, std::string> v_;
};

class BoxValue;
using Bytes = std::vector<std::uint8_t>;
using BoxList = std::vector<BoxValue>;
using BoxMap = std::vector<std::pair<BoxValue, BoxValue>>;

// An app object stored through its TypeAdapter, found by its C++ type.
struct BoxRecord {
  std::type_index type;
  std::shared_ptr<const void> object;
};

class BoxValue {
 public:
  // The alternatives, in the order of Kind.
  using Storage = std::variant<std::monostate, std::int64_t, double, bool, std::string, Bytes,
                               std::vector<std::int64_t>, std::vector<double>, std::vector<bool>,
                               std::vector<std::string>, BoxList, BoxMap, BoxRecord>;
  enum class Kind {
    null,
    integer,
    floating,
    boolean,
    string,
    bytes,
    intList,
    doubleList,
    boolList,
    stringList,
    list,
    map,
    record
  };

  BoxValue() = default;
  BoxValue(std::nullptr_t) {}  // NOLINT
  template <std::integral I>
  requires(!std::same_as<I, bool>) BoxValue(I v) : v_(static_cast<std::int64_t>(v)) {}  // NOLINT
  BoxValue(double v) : v_(v) {}                                                         // NOLINT
  BoxValue(bool v) : v_(v) {}                                                           // NOLINT
  BoxValue(std::string v) : v_(std::move(v)) {}                                         // NOLINT
  BoxValue(const char* v) : v_(std::string(v)) {}                                       // NOLINT
  BoxValue(Bytes v) : v_(std::move(v)) {}                                               // NOLINT
  BoxValue(std::vector<std::int64_t> v) : v_(std::move(v)) {}                           // NOLINT
  BoxValue(std::vector<double> v) : v_(std::move(v)) {}                                 // NOLINT
  BoxValue(std::vector<bool> v) : v_(std::move(v)) {}                                   // NOLINT
  BoxValue(std::vector<std::string> v) : v_(std::move(v)) {}                            // NOLINT
  BoxValue(BoxList v) : v_(std::move(v)) {}                                             // NOLINT
  BoxValue(BoxMap v) : v_(std::move(v)) {}                                              // NOLINT
  BoxValue(BoxRecord v) : v_(std::move(v)) {}                                           // NOLINT

  template <class T>
  static BoxValue record(T object) {
    return BoxValue(
        BoxRecord{std::type_index(typeid(T)), std::make_shared<const T>(std::move(object))});
  }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::null; }
  const Storage& storage() const { return v_; }
  Storage&& takeStorage() && { return std::move(v_); }

  // Typed access; each throws BoxTypeError when the value is of another kind.
  std::int64_t asInt() const { return get<std::int64_t>("an integer"); }
  double asDouble() const { return get<double>("a double"); }
  bool asBool() const { return get<bool>("a boolean"); }
  const std::string& asString() const { return get<std::string>("a string"); }
  const Bytes& asBytes() const { return get<Bytes>("a byte list"); }
  const std::vector<std::int64_t>& asIntList() const {
    return get<std::vector<std::int64_t>>("a list of integers");
  }
  const std::vector<double>& asDoubleList() const {
    return get<std::vector<double>>("a list of doubles");
  }
  const std::vector<bool>& asBoolList() const {
    return get<std::vector<bool>>("a list of booleans");
  }
  const std::vector<std::string>& asStringList() const {
    return get<std::vector<std::string>>("a list of strings");
  }
  const BoxList& asList() const { return get<BoxList>("a list"); }
  const BoxMap& asMap() const { return get<BoxMap>("a map"); }
  const BoxRecord& asRecord() const { return get<BoxRecord>("a record"); }

  template <class T>
  bool holdsRecord() const {
    auto* r = std::get_if<BoxRecord>(&v_);
    return r != nullptr && r->type == std::type_index(typeid(T));
  }
  template <class T>
  const T& recordAs() const {
    if (!holdsRecord<T>()) throwKind("a record of the requested type");
    return *static_cast<const T*>(asRecord().object.get());
  }

  // Structural equality; records compare by identity of the shared object.
  friend bool operator==(const BoxValue& a, const BoxValue& b);

  // A short name of the kind, for messages ("string", "list of strings", ...).
  static const char* kindName(Kind kind);

 private:
  template <class T>
  const T& get(const char* what) const {
    if (auto* p = std::get_if<T>(&v_)) return *p;
    throwKind(what);
  }
  [[noreturn]] void throwKind(const char* what) const;

  Storage v_;
};

}  // namespace pennalo::box
