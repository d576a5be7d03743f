/*
 * Builds the app's single dark theme from the ColorManager colours and renders it as one GTK style
 * sheet. generateTheme() fills a fresh ThemeData value on each call; css() reads only that value
 * plus a few ColorManager and colour constants, and writes the sheet section by section. The
 * helpers turn colours, sizes and text styles into CSS text, so every rule shares the same colour
 * and unit formats.
 */
#include "ui/resources/theme_manager.h"

#include <cstdio>
#include <sstream>

#include "ui/resources/color_manager.h"

namespace pennalo {

namespace {

// A CSS colour: "#RRGGBB" when opaque, else rgba() with `opacity` applied.
std::string cssColor(Color c, double opacity = 1.0) {
  // The colour's own alpha times the opacity: alpha 255 with 0.88 gives rgba(..., 0.880); alpha
  // 128 with 1.0 gives 0.502.
  double alpha = c.alpha() / 255.0 * opacity;
  // Reached only when the colour is fully opaque and opacity is at least 1.
  if (alpha >= 1.0) return c.toHex();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "rgba(%d, %d, %d, %.3f)", c.red(), c.green(), c.blue(),
                alpha);
  return buffer;
}

// %g drops trailing zeros: 6 gives "6px", 12.5 gives "12.5px".
std::string px(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%gpx", value);
  return buffer;
}

// The optional parts are tested for presence, not value: labelSmall's letter spacing of 0 still
// emits "letter-spacing: 0px;", while a missing font size emits nothing.
std::string textStyle(const TextStyle& s) {
  std::string out = "font-family: \"" + s.fontFamily + "\"; color: " + cssColor(s.color) + ";";
  if (s.fontSize) out += " font-size: " + px(*s.fontSize) + ";";
  if (s.letterSpacing) out += " letter-spacing: " + px(*s.letterSpacing) + ";";
  return out;
}

}  // namespace

ThemeData ThemeManager::generateTheme() {
  const Color primary = ColorManager::primaryColor;
  const Color secondary = ColorManager::secondaryColor;
  const Color grey = ColorManager::greyColor;
  const Color accent = ColorManager::accentColor;
  const Color white = ColorManager::whiteColor;

  ThemeData t;
  t.dark = true;
  t.scaffoldBackgroundColor = primary;
  t.cardColor = secondary;
  t.dialogBackgroundColor = secondary;
  t.canvasColor = secondary;
  // Positional, in the field order of ColorScheme: onPrimary, onSurface and tertiary are accent,
  // onSecondary is grey (used by .text-grey), and background and onBackground are both primary.
  // Reordering the struct's fields silently changes these roles.
  t.colorScheme =
      ColorScheme{true,    primary, accent,        secondary, grey,    kErrorColor, kErrorColor,
                  primary, primary, kSurfaceColor, accent,    primary, secondary,   accent};
  // Text styles are given as family, size, colour, letter spacing.
  t.textTheme.headlineLarge = {"Carmen-Sans-SemiBold", 26, white, std::nullopt};
  t.textTheme.headlineMedium = {"Inter", 22, white, std::nullopt};
  t.textTheme.labelLarge = {"Inter", 20, white, std::nullopt};
  t.textTheme.labelMedium = {"Inter", 15, white, std::nullopt};
  t.textTheme.labelSmall = {"Inter", 12, grey, 0};
  t.textTheme.bodyMedium = {"Carmen-Sans-SemiBold", std::nullopt, white, std::nullopt};

  t.buttonBackground = accent;
  t.buttonForeground = white;
  // A multiplier on the colour's alpha in css(), for both the disabled background and label.
  t.buttonDisabledOpacity = 0.5;
  t.buttonRadius = 6;
  t.buttonFontFamily = "Carmen-Sans-SemiBold";
  t.textButtonForeground = white;
  t.checkboxSelected = accent;
  t.checkboxCheck = white;
  t.checkboxBorder = grey;
  t.checkboxBorderWidth = 2;
  t.checkboxRadius = 5;
  t.appBarBackground = primary;
  t.appBarForeground = white;
  t.popupMenuBackground = ColorManager::cardBackground;
  t.popupMenuForeground = white;
  t.progressColor = accent;
  t.progressTrack = primary;
  t.bottomNavigationBackground = secondary;
  t.bottomNavigationSelected = accent;
  t.bottomNavigationUnselected = grey;
  t.inputFill = secondary;
  t.inputHint = grey;
  t.inputFloatingLabel = accent;
  t.inputIcon = white;
  t.inputPrefixIcon = grey;
  t.inputBorder = secondary;
  t.inputEnabledBorder = ColorManager::inputBorderColor;
  t.inputFocusedBorder = accent;
  t.inputDisabledBorder = grey;
  t.inputRadius = 12;
  t.tabIndicator = accent;
  t.tabLabel = white;
  t.tabFontFamily = "Inter-Medium";
  t.tabFontSize = 15;
  t.cursor = white;
  t.selectionHandle = accent;
  t.snackBarBackground = secondary;
  t.snackBarForeground = white;
  t.bottomSheetBackground = primary;
  t.bottomSheetRadius = 24;
  // css() uses this width only inside a comment; no rule reads it.
  t.bottomSheetMaxWidth = 700;
  // Used as the background-color transition of raised buttons.
  t.animationDurationMs = 200;
  return t;
}

std::string ThemeData::css() const {
  const ColorScheme& s = colorScheme;
  // tertiary is set by generateTheme(), so the fallback to secondary applies only to themes built
  // elsewhere.
  const Color tertiary = s.tertiary.value_or(s.secondary);
  std::ostringstream o;

  // Sections are written in a fixed order; where selectors are equally specific, a later rule
  // wins.
  o << "/* Page and default text (the body style). */\n"
    << "window, .pennalo-root, stack, scrolledwindow, viewport {\n"
    << "  background-color: " << cssColor(scaffoldBackgroundColor) << ";\n"
    << "  color: " << cssColor(textTheme.bodyMedium.color) << ";\n}\n"
    << ".pennalo-root { font-family: \"" << textTheme.bodyMedium.fontFamily << "\"; }\n"
    << "label { color: inherit; }\n"
    << "* { caret-color: " << cssColor(cursor) << "; }\n\n";

  // The font-* rules come after the text styles with the same specificity, which lets them replace
  // a text style's family.
  o << "/* Text styles. */\n"
    << ".headline-large { " << textStyle(textTheme.headlineLarge) << " }\n"
    << ".headline-medium { " << textStyle(textTheme.headlineMedium) << " }\n"
    << ".label-large { " << textStyle(textTheme.labelLarge) << " }\n"
    << ".label-medium { " << textStyle(textTheme.labelMedium) << " }\n"
    << ".label-small { " << textStyle(textTheme.labelSmall) << " }\n"
    << ".body-medium { " << textStyle(textTheme.bodyMedium) << " }\n"
    << ".font-inter { font-family: \"Inter\"; }\n"
    << ".font-inter-medium { font-family: \"Inter-Medium\"; }\n"
    << ".font-inter-bold { font-family: \"Inter-Bold\"; }\n"
    << ".font-carmen { font-family: \"Carmen-Sans-SemiBold\"; }\n\n";

  o << "/* Colour roles. */\n"
    << ".text-white { color: " << cssColor(ColorManager::whiteColor) << "; }\n"
    << ".text-grey { color: " << cssColor(s.onSecondary) << "; }\n"
    << ".text-tertiary { color: " << cssColor(tertiary) << "; }\n"
    << ".text-error { color: " << cssColor(s.error) << "; }\n"
    << ".text-moodle { color: " << cssColor(kMoodleColor) << "; }\n"
    << ".bg-primary { background-color: " << cssColor(s.primary) << "; }\n"
    << ".bg-secondary, .card { background-color: " << cssColor(cardColor) << "; }\n"
    << ".card { border-radius: 12px; }\n"
    << ".bg-tertiary { background-color: " << cssColor(tertiary) << "; }\n"
    << ".bg-moodle { background-color: " << cssColor(kMoodleColor) << "; }\n"
    << ".bg-card-background { background-color: " << cssColor(ColorManager::cardBackground)
    << "; }\n"
    << ".outline-tertiary { border: 1px solid " << cssColor(tertiary) << "; }\n"
    << ".ring-tertiary { border: 2px solid " << cssColor(tertiary) << "; border-radius: 9999px; }\n"
    << ".ring-transparent { border: 2px solid transparent; border-radius: 9999px; }\n";
  // Emits one rule per listed radius, e.g. ".radius-12 { border-radius: 12px; }"; other values
  // have no class.
  for (int r : {5, 6, 7, 10, 12, 18, 24})
    o << ".radius-" << r << " { border-radius: " << r << "px; }\n";
  o << ".link { color: " << cssColor(tertiary) << "; }\n"
    << ".link:hover { color: " << cssColor(tertiary) << "; }\n\n";

  // Hover and active darken nothing; they lower the background's alpha to 0.88 and 0.76 through
  // cssColor.
  o << "/* Raised buttons. */\n"
    << "button.raised-button {\n"
    << "  background-image: none; background-color: " << cssColor(buttonBackground) << ";\n"
    << "  color: " << cssColor(buttonForeground) << "; border: none; box-shadow: none;\n"
    << "  text-shadow: none; border-radius: " << px(buttonRadius) << ";\n"
    << "  padding: 8px 16px; font-family: \"" << buttonFontFamily << "\"; font-weight: bold;\n"
    << "  transition: background-color " << animationDurationMs << "ms;\n}\n"
    << "button.raised-button label { color: " << cssColor(buttonForeground) << "; }\n"
    << "button.raised-button:hover { background-color: " << cssColor(buttonBackground, 0.88)
    << "; }\n"
    << "button.raised-button:active { background-color: " << cssColor(buttonBackground, 0.76)
    << "; }\n"
    << "button.raised-button:disabled { background-color: "
    << cssColor(buttonBackground, buttonDisabledOpacity) << "; }\n"
    << "button.raised-button:disabled label { color: "
    << cssColor(buttonForeground, buttonDisabledOpacity) << "; }\n\n";

  o << "/* Text and icon buttons. */\n"
    << "button.text-button, button.icon-button {\n"
    << "  background-image: none; background-color: transparent; border: none;\n"
    << "  box-shadow: none; text-shadow: none; color: " << cssColor(textButtonForeground)
    << ";\n}\n"
    << "button.text-button label { color: " << cssColor(textButtonForeground) << "; }\n"
    << "button.icon-button { padding: 0; min-width: 0; min-height: 0; }\n"
    << "button.text-button:hover, button.icon-button:hover { background-color: "
    << cssColor(ColorManager::whiteColor, 0.08) << "; }\n"
    << "button.text-button:disabled label { color: " << cssColor(textButtonForeground, 0.38)
    << "; }\n\n";

  // Unchecked boxes show no icon; the checked state fills with the selected colour and adds a
  // symbolic check icon.
  o << "/* Checkboxes. */\n"
    << "checkbutton check, check {\n"
    << "  background-image: none; background-color: transparent; box-shadow: none;\n"
    << "  border: " << px(checkboxBorderWidth) << " solid " << cssColor(checkboxBorder) << ";\n"
    << "  border-radius: " << px(checkboxRadius) << "; min-width: 14px; min-height: 14px;\n"
    << "  color: " << cssColor(checkboxCheck) << "; -gtk-icon-source: none;\n}\n"
    << "checkbutton check:checked, check:checked {\n"
    << "  background-color: " << cssColor(checkboxSelected)
    << "; border-color: " << cssColor(checkboxSelected) << ";\n"
    << "  -gtk-icon-source: -gtk-icontheme(\"object-select-symbolic\");\n}\n\n";

  o << "/* App bar. */\n"
    << ".app-bar { background-color: " << cssColor(appBarBackground)
    << "; color: " << cssColor(appBarForeground) << "; box-shadow: none; min-height: 56px; }\n"
    << ".app-bar-title { color: " << cssColor(appBarForeground)
    << "; font-size: 22px; font-family: \"Inter\"; }\n\n";

  o << "/* Popup menus. */\n"
    << "menu, .menu, popover, popover.background, .context-menu {\n"
    << "  background-color: " << cssColor(popupMenuBackground)
    << "; color: " << cssColor(popupMenuForeground) << ";\n}\n"
    << "menuitem, modelbutton { color: " << cssColor(popupMenuForeground) << "; }\n"
    << "menuitem:hover, modelbutton:hover { background-color: "
    << cssColor(ColorManager::whiteColor, 0.08) << "; }\n\n";

  o << "/* Progress indicators. */\n"
    << "progressbar trough { background-image: none; background-color: " << cssColor(progressTrack)
    << "; border: none; }\n"
    << "progressbar progress { background-image: none; background-color: "
    << cssColor(progressColor) << "; border: none; }\n"
    << "spinner { color: " << cssColor(progressColor) << "; }\n"
    << "levelbar block.filled { background-color: " << cssColor(progressColor) << "; }\n\n";

  o << "/* Bottom navigation bar. */\n"
    << ".bottom-navigation { background-color: " << cssColor(bottomNavigationBackground) << "; }\n"
    << ".bottom-navigation button { background-image: none; background-color: transparent;"
    << " border: none; box-shadow: none; color: " << cssColor(bottomNavigationUnselected) << "; }\n"
    << ".bottom-navigation button label { color: " << cssColor(bottomNavigationUnselected)
    << "; }\n"
    << ".bottom-navigation button:checked, .bottom-navigation button.selected,"
    << " .bottom-navigation button:checked label, .bottom-navigation button.selected label"
    << " { color: " << cssColor(bottomNavigationSelected) << "; }\n\n";

  // Focus thickens the border from 1 to 2 px and trims the padding by 1 px, so 1 + 10 and 2 + 9
  // keep the field's size.
  o << "/* Text fields. */\n"
    << "entry {\n"
    << "  background-image: none; background-color: " << cssColor(inputFill) << ";\n"
    << "  color: " << cssColor(ColorManager::whiteColor) << "; box-shadow: none;\n"
    << "  border: 1px solid " << cssColor(inputEnabledBorder)
    << "; border-radius: " << px(inputRadius) << ";\n"
    << "  padding: 10px 14px; min-height: 28px;\n}\n"
    << "entry:focus { border: 2px solid " << cssColor(inputFocusedBorder)
    << "; padding: 9px 13px; }\n"
    << "entry:disabled { border-color: " << cssColor(inputDisabledBorder)
    << "; color: " << cssColor(inputDisabledBorder) << "; }\n"
    << "entry image { color: " << cssColor(inputIcon) << "; }\n"
    << "entry image.left { color: " << cssColor(inputPrefixIcon) << "; }\n"
    << ".field-label { color: " << cssColor(inputFloatingLabel) << "; }\n"
    << ".field-hint { color: " << cssColor(inputHint) << "; }\n"
    << ".field-prefix-icon { color: " << cssColor(inputPrefixIcon) << "; }\n\n";

  // The entry rule after *:focus removes the ring from text fields, which show focus through their
  // border.
  o << "/* Keyboard focus: a ring in the accent colour around the control that has it (text\n"
    << "   fields show it with their border). */\n"
    << "*:focus { outline-style: solid; outline-width: 2px; outline-offset: 2px;\n"
    << "  outline-color: " << cssColor(inputFocusedBorder) << "; -gtk-outline-radius: 8px; }\n"
    << "entry:focus { outline-style: none; }\n\n";

  o << "/* Tab bars. */\n"
    << "notebook header, .tab-bar { background-color: " << cssColor(appBarBackground)
    << "; border: none; box-shadow: none; }\n"
    << "notebook > stack:not(:only-child) { background-color: " << cssColor(scaffoldBackgroundColor)
    << "; }\n"
    << "notebook tab, .tab-bar button { color: " << cssColor(tabLabel) << "; font-family: \""
    << tabFontFamily << "\"; font-size: " << px(tabFontSize)
    << "; background-image: none; background-color: transparent; border: none;"
    << " box-shadow: none; }\n"
    << "notebook tab label, .tab-bar button label { color: " << cssColor(tabLabel) << "; }\n"
    << "notebook tab:checked, .tab-bar button:checked { box-shadow: inset 0 -2px "
    << cssColor(tabIndicator) << "; }\n\n";

  o << "/* Text selection. */\n"
    << "selection, *:selected, entry selection, label selection { background-color: "
    << cssColor(selectionHandle) << "; color: " << cssColor(ColorManager::whiteColor) << "; }\n\n";

  o << "/* Snack bars. */\n"
    << ".snack-bar { background-color: " << cssColor(snackBarBackground)
    << "; box-shadow: 0 -1px 6px rgba(0, 0, 0, 0.45); }\n"
    << ".snack-bar label, .snack-bar-text { color: " << cssColor(snackBarForeground) << "; }\n\n";

  // The maximum width appears only in this CSS comment.
  o << "/* Bottom sheets (at most " << bottomSheetMaxWidth
    << " px wide, see MaxSizeContainer). */\n"
    << ".bottom-sheet { background-color: " << cssColor(bottomSheetBackground)
    << "; border-radius: " << px(bottomSheetRadius) << " " << px(bottomSheetRadius)
    << " 0 0; }\n\n";

  o << "/* Dialogs. */\n"
    << ".dialog-barrier { background-color: rgba(0, 0, 0, 0.54); }\n"
    << ".dialog-card { background-color: " << cssColor(dialogBackgroundColor)
    << "; border-radius: 28px; box-shadow: 0 6px 24px rgba(0, 0, 0, 0.5); }\n"
    << ".dialog-content { padding: 24px; }\n"
    << ".dialog-title { font-size: 24px; font-family: \"Inter\"; color: "
    << cssColor(ColorManager::whiteColor) << "; }\n\n";

  // Derefs labelLarge's font size without a check, so it must be set: 20 gives 18px.
  o << "/* Shared boxes. */\n"
    << ".info-box { background-color: " << cssColor(s.secondary) << "; border-radius: 12px; }\n"
    << ".info-text { font-family: \"Inter-Medium\"; color: " << cssColor(ColorManager::whiteColor)
    << "; font-size: " << px(*textTheme.labelLarge.fontSize - 2) << "; }\n"
    << ".error-box { background-color: " << cssColor(s.secondary) << "; border-radius: 12px; }\n\n";

  o << "/* About screen: the title and the version cards (the newest highlighted). */\n"
    << ".ueber-title { font-size: 30px; font-weight: bold; }\n"
    << ".version-card-title { font-size: 17px; }\n"
    << ".version-card-highlighted { background-color: " << cssColor(s.primary)
    << "; border-radius: 18px; box-shadow: 0 0 14px 2px " << cssColor(tertiary, 0.6) << "; }\n"
    << ".version-card { border: 1px solid " << cssColor(ColorManager::greyColor)
    << "; border-radius: 10px; }\n";
  // Returns the whole sheet as one string; nothing is installed here.
  return o.str();
}

}  // namespace pennalo
