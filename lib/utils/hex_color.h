// A plain 32-bit ARGB colour value and the colour helpers of the app:
// HexColor::fromHex, Color::toHex and Color::tooMuchWhite. No toolkit types;
// the theme turns these into GTK colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pennalo {

class Color {
 public:
  constexpr Color() = default;
  constexpr explicit Color(std::uint32_t argb) : argb_(argb) {}
  static constexpr Color fromArgb(int a, int r, int g, int b) {
    return Color((static_cast<std::uint32_t>(a & 0xff) << 24) |
                 (static_cast<std::uint32_t>(r & 0xff) << 16) |
                 (static_cast<std::uint32_t>(g & 0xff) << 8) |
                 static_cast<std::uint32_t>(b & 0xff));
  }

  constexpr std::uint32_t value() const { return argb_; }
  constexpr int alpha() const { return static_cast<int>((argb_ >> 24) & 0xff); }
  constexpr int red() const { return static_cast<int>((argb_ >> 16) & 0xff); }
  constexpr int green() const { return static_cast<int>((argb_ >> 8) & 0xff); }
  constexpr int blue() const { return static_cast<int>(argb_ & 0xff); }

  // "#RRGGBB" in upper case; the alpha is dropped.
  std::string toHex() const;
  // True when white text would not stand out: 0.299 R + 0.587 G + 0.114 B > 200.
  bool tooMuchWhite() const;

  constexpr bool operator==(const Color&) const = default;

 private:
  std::uint32_t argb_ = 0;
};

struct HexColor {
  // Removes every "#"; six remaining digits get "FF" (opaque) in front; the
  // rest is read as hexadecimal ARGB. Throws std::invalid_argument for text
  // that is empty, not hexadecimal, or longer than eight digits.
  static Color fromHex(std::string_view text);
};

}  // namespace pennalo
