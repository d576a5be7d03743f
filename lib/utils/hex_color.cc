/*
 * Converts between packed ARGB colours and hexadecimal text and judges brightness. toHex and
 * tooMuchWhite read only the red, green and blue accessors, so alpha never affects them.
 */
#include "utils/hex_color.h"

#include <stdexcept>

namespace pennalo {

std::string Color::toHex() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "#";
  for (int channel : {red(), green(), blue()}) {
    // Each channel gives two digits, high nibble first: red 0xAB yields 'A' then 'B'.
    out += kDigits[channel >> 4];
    out += kDigits[channel & 0xf];
  }
  return out;
}

bool Color::tooMuchWhite() const { return 0.299 * red() + 0.587 * green() + 0.114 * blue() > 200; }

Color HexColor::fromHex(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c != '#') digits += c;
  // Example: "#1a2B3c" becomes "FF1a2B3c" and reads as 0xFF1A2B3C; other lengths up to eight keep
  // their digits as given.
  if (digits.size() == 6) digits.insert(0, "FF");
  if (digits.empty() || digits.size() > 8)
    throw std::invalid_argument("not a hexadecimal colour: \"" + std::string(text) + "\"");
  std::uint32_t value = 0;
  for (char c : digits) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      throw std::invalid_argument("not a hexadecimal colour: \"" + std::string(text) + "\"");
    value = (value << 4) | static_cast<std::uint32_t>(v);
  }
  return Color(value);
}

}  // namespace pennalo
