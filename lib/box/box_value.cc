#include "box/box_value.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pennalo::box {

bool isValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Most keys and JSON texts are ASCII: skip 64 bytes at a time (four
    // vectors tested at once), then eight. Every text is checked when its
    // box opens and again when a value kept as file bytes is read.
#if defined(__SSE2__)
    while (end - p >= 64) {
      auto load = [&](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
      __m128i any = _mm_or_si128(_mm_or_si128(load(0), load(16)), _mm_or_si128(load(32), load(48)));
      if (_mm_movemask_epi8(any) != 0) break;
      p += 64;
    }
#endif
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p >= end) break;
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    p += extra + 1;
  }
  return true;
}

std::strong_ordering compareUtf16(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return a.size() <=> b.size();
  auto ca = static_cast<unsigned char>(a[i]);
  auto cb = static_cast<unsigned char>(b[i]);
  // UTF-8 byte order is code point order. UTF-16 differs only where a
  // character above U+FFFF (lead byte F0..F4, a surrogate pair starting with
  // D800..DBFF) meets one in U+E000..U+FFFF (lead byte EE or EF): there the
  // surrogate sorts first. A difference in a continuation byte shares its
  // lead byte, so the byte order holds.
  bool aHigh = ca >= 0xF0;
  bool bHigh = cb >= 0xF0;
  bool aEf = ca == 0xEE || ca == 0xEF;
  bool bEf = cb == 0xEE || cb == 0xEF;
  if ((aHigh && bEf) || (aEf && bHigh))
    return aHigh ? std::strong_ordering::less : std::strong_ordering::greater;
  return ca <=> cb;
}

BoxKey::BoxKey(std::string value) {
  if (value.size() > kMaxStringBytes)
    throw BoxKeyError("String keys need to be at most 255 bytes long (got " +
                      std::to_string(value.size()) + ")");
  if (!isValidUtf8(value)) throw BoxKeyError("String keys need to be valid UTF-8");
  v_ = std::move(value);
}

void BoxKey::throwIntRange(long long value) {
  throw BoxKeyError("Integer keys need to be in the range 0 - 4294967295 (got " +
                    std::to_string(value) + ")");
}

std::uint32_t BoxKey::asInt() const {
  if (!isInt()) throw BoxTypeError("The key " + describe() + " is not an integer key");
  return std::get<0>(v_);
}

const std::string& BoxKey::asString() const {
  if (!isString()) throw BoxTypeError("The key " + describe() + " is not a string key");
  return std::get<1>(v_);
}

std::string BoxKey::describe() const {
  if (isInt()) return std::to_string(std::get<0>(v_));
  return "\"" + std::get<1>(v_) + "\"";
}

std::strong_ordering operator<=>(const BoxKey& a, const BoxKey& b) {
  if (a.isInt() != b.isInt())
    return a.isInt() ? std::strong_ordering::less : std::strong_ordering::greater;
  if (a.isInt()) return std::get<0>(a.v_) <=> std::get<0>(b.v_);
  return compareUtf16(std::get<1>(a.v_), std::get<1>(b.v_));
}

bool operator==(const BoxValue& a, const BoxValue& b) {
  if (a.v_.index() != b.v_.index()) return false;
  if (auto* ra = std::get_if<BoxRecord>(&a.v_)) {
    const auto& rb = std::get<BoxRecord>(b.v_);
    return ra->type == rb.type && ra->object == rb.object;
  }
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, BoxRecord>) {
          return false;  // handled above
        } else {
          return x == std::get<T>(b.v_);
        }
      },
      a.v_);
}

const char* BoxValue::kindName(Kind kind) {
  switch (kind) {
    case Kind::null:
      return "null";
    case Kind::integer:
      return "int";
    case Kind::floating:
      return "double";
    case Kind::boolean:
      return "bool";
    case Kind::string:
      return "string";
    case Kind::bytes:
      return "bytes";
    case Kind::intList:
      return "list of ints";
    case Kind::doubleList:
      return "list of doubles";
    case Kind::boolList:
      return "list of bools";
    case Kind::stringList:
      return "list of strings";
    case Kind::list:
      return "list";
    case Kind::map:
      return "map";
    case Kind::record:
      return "record";
  }
  return "?";
}

void BoxValue::throwKind(const char* what) const {
  throw BoxTypeError(std::string("Expected ") + what + " but the value is a " + kindName(kind()));
}

}  // namespace pennalo::box
