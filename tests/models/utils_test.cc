// Colour helpers, Base64 and the JSON object reader.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "utils/base64.h"
#include "utils/hex_color.h"
#include "utils/json_object.h"

namespace pennalo {
namespace {

TEST(HexColorTest, FromHexToHexAndTooMuchWhite) {
  struct Case {
    const char* text;
    std::uint32_t argb;
    const char* hex;
    bool tooMuchWhite;
  };
  // Each case gives the input text, the expected ARGB value, the hex text written back and the
  // white check. The leading "#" is optional and a doubled one is still accepted. Eight digits
  // carry alpha and six get alpha FF, while three digits are read as a plain number, so "#FFF" is
  // 0x00000FFF with alpha 0.
  for (const auto& c : std::vector<Case>{{"#3573F9", 0xFF3573F9, "#3573F9", false},  // 111.7
                                         {"3573F9", 0xFF3573F9, "#3573F9", false},
                                         {"#ff7904", 0xFFFF7904, "#FF7904", false},
                                         {"#80FFFFFF", 0x80FFFFFF, "#FFFFFF", true},
                                         {"#FFFFFF", 0xFFFFFFFF, "#FFFFFF", true},
                                         {"FFFF00", 0xFFFFFF00, "#FFFF00", true},    // 225.9
                                         {"#909090", 0xFF909090, "#909090", false},  // 144
                                         {"##0A0B0C", 0xFF0A0B0C, "#0A0B0C", false},
                                         {"#FFF", 0x00000FFF, "#000FFF", false}}) {
    SCOPED_TRACE(c.text);
    Color color = HexColor::fromHex(c.text);
    EXPECT_EQ(color.value(), c.argb);
    // toHex() writes six upper-case digits and drops alpha, so "#80FFFFFF" comes back as
    // "#FFFFFF".
    EXPECT_EQ(color.toHex(), c.hex);
    EXPECT_EQ(color.tooMuchWhite(), c.tooMuchWhite);
    // For every case, reading the written text back gives full alpha. For "#FFF" the text
    // "#000FFF" reads as 0xFF000FFF, which equals 0x00000FFF | 0xFF000000.
    EXPECT_EQ(HexColor::fromHex(color.toHex()).value(), c.argb | 0xFF000000u);
  }
  EXPECT_EQ(Color::fromArgb(255, 10, 11, 12).toHex(), "#0A0B0C");
  // Empty input, a lone "#", non-hex digits, a "0x" prefix, nine digits and embedded spaces all
  // throw std::invalid_argument.
  for (const char* bad : {"", "#", "#12345G", "0x3573F9", "#123456789", "#35 73F9"})
    EXPECT_THROW(HexColor::fromHex(bad), std::invalid_argument) << bad;
}

TEST(Base64Test, StandardPaddedRoundTripAndStrictDecoding) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* text;
  };
  // The encoder pads with "=" to a multiple of four characters, and no bytes map to empty text.
  for (const auto& c : std::vector<Case>{{{}, ""},
                                         {{'f'}, "Zg=="},
                                         {{'f', 'o'}, "Zm8="},
                                         {{'f', 'o', 'o'}, "Zm9v"},
                                         {{0xfb, 0xff, 0xbf}, "+/+/"}}) {
    EXPECT_EQ(base64Encode(c.bytes), c.text);
    EXPECT_EQ(base64Decode(c.text), c.bytes);
  }
  // Decoding is strict. Missing or excess padding, a character outside the standard alphabet, data
  // after padding and the URL-safe "-" and "_" are all refused with std::invalid_argument.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v!A==", "Zg==Zg==", "-_-_"})
    EXPECT_THROW(base64Decode(bad), std::invalid_argument) << bad;
}

// The readers of numbers and optional values, and each(): what they accept,
// and the key path a refusal names.
TEST(JsonObjectTest, NumbersOptionalsAndEachNameTheKey) {
  const Json doc = Json::parse(
      R"({"n": 1.5, "i": 2, "t": true, "none": null, "s": "x",
          "items": [{"v": 1}, {"v": "zwei"}], "flat": [1]})");
  JsonObject o(doc);
  // number() accepts integers too and returns them as double.
  EXPECT_EQ(o.number("n"), 1.5);
  EXPECT_EQ(o.number("i"), 2.0);
  EXPECT_EQ(o.optionalNumber("absent"), std::nullopt);
  // An absent key and a null value both give no value in the optional readers.
  EXPECT_EQ(o.optionalNumber("none"), std::nullopt);
  EXPECT_EQ(o.optionalBoolean("t"), true);
  EXPECT_EQ(o.optionalBoolean("absent"), std::nullopt);

  std::vector<double> seen;
  struct Case {
    std::function<void()> read;
    const char* path;
  };
  // A value of the wrong type is refused even by the optional readers, and the error names the
  // key.
  const std::vector<Case> refused = {
      {[&] { o.number("s"); }, "s"},
      {[&] { o.optionalNumber("t"); }, "t"},
      {[&] { o.optionalBoolean("n"); }, "n"},
      {[&] { o.each("items", [&](const JsonObject& e) { seen.push_back(e.number("v")); }); },
       "items[1].v"},
      {[&] { o.each("flat", [](const JsonObject&) {}); }, "flat[0]"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.path);
    try {
      c.read();
      ADD_FAILURE() << "accepted";
    } catch (const JsonParseError& e) {
      EXPECT_EQ(e.path(), c.path);
    }
  }
  EXPECT_EQ(seen, std::vector<double>{1.0});
}

}  // namespace
}  // namespace pennalo
