// The fonts the app bundles, registered with fontconfig at start so that
// the theme's families resolve whatever the system has installed:
//
//   "Inter"                 Inter-Regular.otf
//   "Inter-Medium"          Inter-Medium.otf   (renamed to its own family)
//   "Inter-Bold"            Inter-Bold.otf     (renamed to its own family)
//   "Carmen-Sans-SemiBold"  Manrope-SemiBold.ttf, a free stand-in
//   colour emoji            NotoColorEmoji.ttf (found by fallback)
//
// The renaming is a fontconfig rule applied while the bundled files are
// scanned, so the bundled faces carry exactly the family names the theme
// asks for (CSS font-family: "Inter-Bold").
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pennalo {

struct BundledFont {
  const char* file;
  const char* family;  // nullptr: keep the file's own family
};

inline constexpr BundledFont kBundledFonts[] = {
    {"Inter-Regular.otf", nullptr},   {"Inter-Medium.otf", "Inter-Medium"},
    {"Inter-Bold.otf", "Inter-Bold"}, {"Manrope-SemiBold.ttf", "Carmen-Sans-SemiBold"},
    {"NotoColorEmoji.ttf", nullptr},
};

// Registers every bundled font found in `fontsDirectory` with the current
// fontconfig configuration and tells Pango to forget its cached fonts.
// Returns the files registered; a missing file is skipped (the system's
// fonts stand in). Idempotent per directory.
std::vector<std::filesystem::path> registerBundledFonts(
    const std::filesystem::path& fontsDirectory);

// Does the fontconfig work of registerBundledFonts ahead, on any thread: a
// configuration of its own (the system's fonts and these) that the first
// registerBundledFonts of the same directory, on the main thread, makes the
// current one instead of scanning the files itself.
void prepareBundledFonts(const std::filesystem::path& fontsDirectory);

}  // namespace pennalo
