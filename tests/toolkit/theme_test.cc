// The theme without a display: the colour constants, the generated values,
// the style sheet carrying them, and the bundled fonts resolving under the
// family names the style sheet uses.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ui/resources/color_manager.h"
#include "ui/resources/fonts.h"
#include "ui/resources/theme_manager.h"

namespace pennalo {
namespace {

// Each brand colour constant must equal its hex string parsed by HexColor::fromHex; the rows mix
// upper and lower case digits, so the comparison also relies on fromHex reading both.
TEST(ThemeTest, ColourConstantsAreTheBrandColours) {
  struct Row {
    const char* name;
    Color value;
    const char* hex;
  };
  // kDeviceCalendarColor is expected to carry the same hex as accentColor.
  const std::vector<Row> rows = {
      {"primaryColor", ColorManager::primaryColor, "#070B0F"},
      {"secondaryColor", ColorManager::secondaryColor, "#14181D"},
      {"greyColor", ColorManager::greyColor, "#909090"},
      {"accentColor", ColorManager::accentColor, "#3573F9"},
      {"whiteColor", ColorManager::whiteColor, "#FFFFFF"},
      {"inputBorderColor", ColorManager::inputBorderColor, "#4c4c4c"},
      {"cardBackground", ColorManager::cardBackground, "#232228"},
      {"kMoodleColor", kMoodleColor, "#ff7904"},
      {"kDeviceCalendarColor", kDeviceCalendarColor, "#3573F9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.value, HexColor::fromHex(row.hex));
    // A six-digit hex carries no alpha, so every constant must come out fully opaque.
    EXPECT_EQ(row.value.alpha(), 255);
  }
}

// generateTheme builds the whole ThemeData at once, so this test checks the dark flag, the surface
// colours and the colour scheme against the ColorManager constants.
TEST(ThemeTest, GeneratedThemeHasTheSchemeAndTextStyles) {
  ThemeData t = ThemeManager::generateTheme();
  EXPECT_TRUE(t.dark);
  EXPECT_EQ(t.scaffoldBackgroundColor, ColorManager::primaryColor);
  EXPECT_EQ(t.cardColor, ColorManager::secondaryColor);
  EXPECT_EQ(t.dialogBackgroundColor, ColorManager::secondaryColor);
  const ColorScheme& s = t.colorScheme;
  EXPECT_EQ(s.primary, ColorManager::primaryColor);
  EXPECT_EQ(s.onPrimary, ColorManager::accentColor);
  EXPECT_EQ(s.secondary, ColorManager::secondaryColor);
  EXPECT_EQ(s.onSecondary, ColorManager::greyColor);
  // error and surface are the only scheme entries compared to literal hex values rather than to a
  // ColorManager constant.
  EXPECT_EQ(s.error, HexColor::fromHex("#F44336"));
  EXPECT_EQ(s.surface, HexColor::fromHex("#2196F3"));
  EXPECT_EQ(s.onSurface, ColorManager::accentColor);
  EXPECT_EQ(s.tertiary, ColorManager::accentColor);

  struct Row {
    const char* name;
    // Held by reference into tt, which lives in t until the end of the test, so each row reads the
    // generated style itself.
    const TextStyle& style;
    const char* family;
    // std::nullopt means the style sets no size; bodyMedium's row expects exactly that.
    std::optional<double> size;
    Color color;
  };
  const TextTheme& tt = t.textTheme;
  const Color white = ColorManager::whiteColor;
  const std::vector<Row> rows = {
      {"headlineLarge", tt.headlineLarge, "Carmen-Sans-SemiBold", 26, white},
      {"headlineMedium", tt.headlineMedium, "Inter", 22, white},
      {"labelLarge", tt.labelLarge, "Inter", 20, white},
      {"labelMedium", tt.labelMedium, "Inter", 15, white},
      {"labelSmall", tt.labelSmall, "Inter", 12, ColorManager::greyColor},
      {"bodyMedium", tt.bodyMedium, "Carmen-Sans-SemiBold", std::nullopt, white},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.style.fontFamily, row.family);
    EXPECT_EQ(row.style.fontSize, row.size);
    EXPECT_EQ(row.style.color, row.color);
  }
  // letterSpacing is checked only for labelSmall, the one row whose rule in the style sheet also
  // carries a letter spacing.
  EXPECT_EQ(tt.labelSmall.letterSpacing, 0);
}

// The declarations of the first rule whose selector list starts with
// `selector`.
std::string rule(const std::string& css, const std::string& selector) {
  // Scans every occurrence of the selector, not just the first, because the same text can appear
  // inside another rule's selector.
  std::size_t at = 0;
  while ((at = css.find(selector, at)) != std::string::npos) {
    // A match counts only at the very start of the sheet or right after a newline. A selector such
    // as "entry {" therefore does not match text in the middle of a line, and the trailing " {" or
    // "," in a row keeps "button.raised-button {" apart from "button.raised-button:disabled {".
    bool startOfRule = at == 0 || css[at - 1] == '\n';
    std::size_t open = css.find('{', at);
    if (startOfRule && open != std::string::npos) {
      // Returns the text from the opening brace up to, but not including, the closing one. If
      // there is no closing brace, substr clamps the count and the rest of the sheet is returned.
      return css.substr(open, css.find('}', open) - open);
    }
    // Skips past this occurrence so the next find cannot return the same position.
    at += selector.size();
  }
  // An empty result means no rule starts with the selector; the test treats this as a failure.
  return "";
}

TEST(ThemeTest, StyleSheetCarriesTheThemeColours) {
  const std::string css = ThemeManager::generateTheme().css();
  struct Row {
    const char* selector;
    std::vector<const char*> contains;
  };
  const std::vector<Row> rows = {
      {"window,", {"background-color: #070B0F", "color: #FFFFFF"}},
      {".headline-large", {"Carmen-Sans-SemiBold", "26px"}},
      {".label-small", {"color: #909090", "12px", "letter-spacing: 0px"}},
      {"button.raised-button {", {"#3573F9", "border-radius: 6px", "Carmen-Sans-SemiBold"}},
      {"button.raised-button:disabled {", {"rgba(53, 115, 249, 0.500)"}},
      {"button.raised-button:disabled label", {"rgba(255, 255, 255, 0.500)"}},
      {"checkbutton check,", {"2px solid #909090", "border-radius: 5px"}},
      {"checkbutton check:checked", {"#3573F9"}},
      {".app-bar {", {"#070B0F"}},
      {"menu,", {"#232228"}},
      {"progressbar trough", {"#070B0F"}},
      {"progressbar progress", {"#3573F9"}},
      {".bottom-navigation {", {"#14181D"}},
      {"entry {", {"#14181D", "1px solid #4C4C4C", "border-radius: 12px"}},
      {"entry:focus", {"#3573F9"}},
      {"notebook tab:checked", {"#3573F9"}},
      {"notebook tab,", {"Inter-Medium", "15px"}},
      {".snack-bar {", {"#14181D"}},
      {".bottom-sheet", {"#070B0F", "24px 24px 0 0"}},
      {".dialog-card", {"#14181D"}},
      {".text-moodle", {"#FF7904"}},
      {".text-error", {"#F44336"}},
  };
  for (const Row& row : rows) {
    // The extracted declarations are put in the trace, so a failing expectation shows the rule it
    // searched.
    std::string declarations = rule(css, row.selector);
    SCOPED_TRACE(std::string(row.selector) + " → " + declarations);
    // ASSERT stops the test at the first rule that is missing entirely, instead of reporting every
    // expected string in that rule as absent.
    ASSERT_FALSE(declarations.empty());
    for (const char* expected : row.contains)
      EXPECT_NE(declarations.find(expected), std::string::npos) << expected;
  }
}

// Asks fontconfig which font it would pick for a bare family name. Returns the family of the
// match, or "" when there is no match, and writes the match's file path through `file`, which is
// left unchanged if the match has none.
std::string matchFamily(const char* family, std::string* file) {
  // Not FcNameParse: in fontconfig's name syntax "-" starts the size.
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string name;
  FcChar8* value = nullptr;
  // The strings belong to `match`, so they are copied into std::string before the pattern is
  // destroyed.
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
    name = reinterpret_cast<char*>(value);
  if (match && FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
    *file = reinterpret_cast<char*>(value);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return name;
}

std::filesystem::path bundledFonts() {
  return std::filesystem::path(std::getenv("PENNALO_BUILD_DIR")) / "bundle/data/assets/fonts";
}

// The theme's families resolve to the files in `fonts`.
void expectThemeFamiliesFrom(const std::filesystem::path& fonts) {
  struct Row {
    const char* family;
    const char* file;
  };
  // Carmen-Sans-SemiBold is expected to come from the Manrope file, so resolving it depends on the
  // family name the fonts are registered under, not on the file's name.
  for (Row row : {Row{"Inter-Medium", "Inter-Medium.otf"}, Row{"Inter-Bold", "Inter-Bold.otf"},
                  Row{"Carmen-Sans-SemiBold", "Manrope-SemiBold.ttf"}}) {
    SCOPED_TRACE(row.family);
    std::string file;
    EXPECT_EQ(matchFamily(row.family, &file), row.family);
    // fontconfig reports absolute paths, so the expected path is made absolute before comparing.
    EXPECT_EQ(file, (std::filesystem::absolute(fonts) / row.file).string());
  }
  std::string file;
  // For Inter and the emoji font, only the family is checked, not which file supplies it.
  EXPECT_EQ(matchFamily("Inter", &file), "Inter");
  EXPECT_EQ(matchFamily("Noto Color Emoji", &file), "Noto Color Emoji");
}

TEST(FontsTest, BundledFontsResolveUnderTheThemeFamilies) {
  auto registered = registerBundledFonts(bundledFonts());
  // registerBundledFonts is expected to return one entry for each font in kBundledFonts.
  EXPECT_EQ(registered.size(), std::size(kBundledFonts));
  expectThemeFamiliesFrom(bundledFonts());
}

// As the app starts: the fontconfig work done ahead on another thread, the
// registration on this one (a copy of the fonts, a directory of its own).
TEST(FontsTest, FontsPreparedOnAnotherThreadResolveOnceRegistered) {
  // The process id keeps concurrent test runs from sharing the directory, and remove_all clears
  // anything left over from an earlier run.
  auto fonts =
      std::filesystem::temp_directory_path() / ("pennalo-fonts-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(fonts);
  std::filesystem::copy(bundledFonts(), fonts);
  // join makes the preparation finish before registration starts on this thread, matching the
  // order the app uses.
  std::thread([fonts] { prepareBundledFonts(fonts); }).join();
  auto registered = registerBundledFonts(fonts);
  EXPECT_EQ(registered.size(), std::size(kBundledFonts));
  expectThemeFamiliesFrom(fonts);
  std::filesystem::remove_all(fonts);
}

}  // namespace
}  // namespace pennalo
