#include "ui/resources/fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace pennalo {

namespace {

std::string xmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Adds the scan rules and the bundled fonts of `directory` to `config`;
// yields the files added.
std::vector<std::filesystem::path> addBundledFonts(FcConfig* config,
                                                   const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> registered;
  std::error_code ec;
  // Scan rules first: they apply while the files below are added.
  std::string rules =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig>\n";
  for (const BundledFont& font : kBundledFonts) {
    if (!font.family) continue;
    rules +=
        "  <match target=\"scan\">\n"
        "    <test name=\"file\" compare=\"eq\"><string>" +
        xmlEscape((directory / font.file).string()) +
        "</string></test>\n"
        "    <edit name=\"family\" mode=\"assign_replace\" binding=\"same\"><string>" +
        font.family +
        "</string></edit>\n"
        "    <edit name=\"familylang\" mode=\"assign_replace\"><string>en</string></edit>\n"
        "  </match>\n";
  }
  rules += "</fontconfig>\n";
  FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcFalse);

  for (const BundledFont& font : kBundledFonts) {
    auto file = directory / font.file;
    if (!std::filesystem::exists(file, ec)) continue;
    if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str())))
      registered.push_back(file);
  }
  return registered;
}

// A configuration prepared off the main thread, waiting for the main thread.
struct Prepared {
  std::mutex mutex;
  std::filesystem::path directory;
  FcConfig* config = nullptr;
  std::vector<std::filesystem::path> files;
};

Prepared& prepared() {
  static Prepared p;
  return p;
}

}  // namespace

void prepareBundledFonts(const std::filesystem::path& fontsDirectory) {
  std::error_code ec;
  auto directory = std::filesystem::absolute(fontsDirectory, ec);
  if (ec) return;
  // A configuration of its own: nothing else uses it until the main thread
  // makes it the current one.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return;
  auto files = addBundledFonts(config, directory);
  Prepared& p = prepared();
  std::lock_guard lock(p.mutex);
  if (p.config != nullptr) FcConfigDestroy(p.config);
  p.directory = directory;
  p.config = config;
  p.files = std::move(files);
}

std::vector<std::filesystem::path> registerBundledFonts(
    const std::filesystem::path& fontsDirectory) {
  static std::set<std::filesystem::path> done;
  std::vector<std::filesystem::path> registered;
  std::error_code ec;
  auto directory = std::filesystem::absolute(fontsDirectory, ec);
  if (ec || done.count(directory)) return registered;
  done.insert(directory);

  FcConfig* ready = nullptr;
  {
    Prepared& p = prepared();
    std::lock_guard lock(p.mutex);
    if (p.config != nullptr && p.directory == directory) {
      ready = std::exchange(p.config, nullptr);
      registered = std::move(p.files);
    }
  }
  if (ready != nullptr) {
    // The current configuration takes its own reference.
    FcConfigSetCurrent(ready);
    FcConfigDestroy(ready);
  } else {
    registered = addBundledFonts(FcConfigGetCurrent(), directory);
  }

  // Pango keeps resolved fonts per font map; make it look again.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
  return registered;
}

}  // namespace pennalo
