// The app's one theme: the values below and the GTK CSS generated from them.
//
// ThemeManager::generateTheme() gives the theme data; css() renders it as a
// style sheet whose classes the screens use instead of colours:
//
//  text styles   headline-large headline-medium label-large label-medium
//                label-small body-medium (the default text of the app)
//  font families font-inter font-inter-medium font-inter-bold font-carmen
//                (put after a text style to change only its family)
//  text colours  text-white text-grey text-tertiary text-error text-moodle
//  backgrounds   bg-primary bg-secondary bg-tertiary bg-moodle card
//                bg-card-background (with radius-N for rounded corners,
//                N in 5 6 7 10 12 18 24, and outline-tertiary)
//  rings         ring-tertiary ring-transparent (a 2 px circle around a widget)
//  controls      raised-button text-button icon-button link app-bar
//                app-bar-title bottom-navigation bottom-sheet snack-bar
//                dialog-card dialog-barrier dialog-title info-box info-text
//                error-box tab-bar field-label field-hint field-prefix-icon
//  GTK widgets   entry, checkbutton, progressbar, spinner, notebook, menu,
//                popover and selections are styled by their element names.
//
// applyTheme() installs the style sheet for the whole screen (once per
// process) and asks GTK for its dark variant.
#pragma once

#include <optional>
#include <string>

#include "utils/hex_color.h"

namespace pennalo {

struct TextStyle {
  std::string fontFamily;
  std::optional<double> fontSize;  // none: the toolkit's default size
  Color color;
  std::optional<double> letterSpacing;
};

struct ColorScheme {
  bool dark;
  Color primary, onPrimary;
  Color secondary, onSecondary;
  Color error, onError;
  Color background, onBackground;
  Color surface, onSurface;
  Color primaryContainer, secondaryContainer;
  std::optional<Color> tertiary;
};

struct TextTheme {
  TextStyle headlineLarge, headlineMedium, labelLarge, labelMedium, labelSmall, bodyMedium;
};

struct ThemeData {
  bool dark = true;
  Color scaffoldBackgroundColor, cardColor, dialogBackgroundColor, canvasColor;
  ColorScheme colorScheme;
  TextTheme textTheme;

  // Raised buttons.
  Color buttonBackground, buttonForeground;
  double buttonDisabledOpacity;
  double buttonRadius;
  std::string buttonFontFamily;
  // Text buttons.
  Color textButtonForeground;
  // Checkboxes.
  Color checkboxSelected, checkboxCheck, checkboxBorder;
  double checkboxBorderWidth, checkboxRadius;
  // App bar.
  Color appBarBackground, appBarForeground;
  // Popup menus.
  Color popupMenuBackground, popupMenuForeground;
  // Progress indicators.
  Color progressColor, progressTrack;
  // Bottom navigation bar.
  Color bottomNavigationBackground, bottomNavigationSelected, bottomNavigationUnselected;
  // Text fields.
  Color inputFill, inputHint, inputFloatingLabel, inputIcon, inputPrefixIcon;
  Color inputBorder, inputEnabledBorder, inputFocusedBorder, inputDisabledBorder;
  double inputRadius;
  // Tab bars.
  Color tabIndicator, tabLabel;
  std::string tabFontFamily;
  double tabFontSize;
  // Text selection.
  Color cursor, selectionHandle;
  // Snack bars.
  Color snackBarBackground, snackBarForeground;
  // Bottom sheets.
  Color bottomSheetBackground;
  double bottomSheetRadius, bottomSheetMaxWidth;
  // How long a change of theme is animated, in milliseconds.
  int animationDurationMs;

  // The GTK style sheet of this theme.
  std::string css() const;
};

class ThemeManager {
 public:
  static ThemeData generateTheme();
};

// Installs `theme` for every window of the default screen (replacing a
// theme installed before) and selects GTK's dark variant. Needs GTK.
void applyTheme(const ThemeData& theme);

}  // namespace pennalo
