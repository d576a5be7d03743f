// The app's colours. Screens never name colours: they use the theme's style
// classes (ui/resources/theme_manager.h); these constants feed the theme and
// the few places that need a colour value (course badges, the device
// calendar).
#pragma once

#include "utils/hex_color.h"

namespace pennalo {

struct ColorManager {
  // The four brand colours and white (ARGB, opaque).
  static constexpr Color primaryColor{0xFF070B0F};    // near-black: page, app bar
  static constexpr Color secondaryColor{0xFF14181D};  // dark grey-blue: cards, dialogs
  static constexpr Color greyColor{0xFF909090};       // hints, small labels
  static constexpr Color accentColor{0xFF3573F9};     // blue: buttons, selection
  static constexpr Color whiteColor{0xFFFFFFFF};      // text

  static constexpr Color inputBorderColor{0xFF4C4C4C};  // enabled text field border
  static constexpr Color cardBackground{0xFF232228};    // popup menus
};

// Moodle elements and the fallback colour of a course.
inline constexpr Color kMoodleColor{0xFFFF7904};
// The colour of the device calendar the app creates.
inline constexpr Color kDeviceCalendarColor{0xFF3573F9};
// Material red and blue, used by the colour scheme.
inline constexpr Color kErrorColor{0xFFF44336};
inline constexpr Color kSurfaceColor{0xFF2196F3};

}  // namespace pennalo
