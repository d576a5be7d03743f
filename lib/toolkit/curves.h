// Easing curves for the toolkit's animations: t in [0, 1] → [0, 1].
#pragma once

#include <cmath>
#include <functional>

namespace pennalo::toolkit::curves {

using Curve = std::function<double(double)>;

inline double linear(double t) { return t; }
inline double easeInOutQuad(double t) {
  // Both branches meet at t = 0.5: 2·0.25 and 1 − 1/2 both give 0.5.
  return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}
inline double easeInOutCubic(double t) {
  // Example: t = 0.25 gives 4·0.015625 = 0.0625, and t = 0.75 gives 1 − 0.125/2 = 0.9375.
  return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}
inline double easeInOutCirc(double t) {
  return t < 0.5 ? (1 - std::sqrt(1 - std::pow(2 * t, 2))) / 2
                 : (std::sqrt(1 - std::pow(-2 * t + 2, 2)) + 1) / 2;
}
inline double easeOutCubic(double t) { return 1 - std::pow(1 - t, 3); }

}  // namespace pennalo::toolkit::curves
