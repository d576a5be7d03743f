/*
 * Wraps toolkit::NetworkImage so every picture starts with the mascot as its placeholder.
 * withMascot builds the image options and a progress callback that drives the mascot. The size
 * functions pin the requested height to `height`, while the width may shrink.
 */
#include "ui/widgets/moodle/moodle_picture.h"

#include <algorithm>

#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo {

namespace {

toolkit::NetworkImageOptions withMascot(int width, int height, double blurSigma) {
  auto* mascot = Gtk::make_managed<PennaloIconWidget>(nullptr, true);
  toolkit::NetworkImageOptions options;
  options.width = width;
  options.height = height;
  options.blurSigma = blurSigma;
  options.placeholder = mascot;
  options.onProgress = [mascot](std::uint64_t loaded, std::optional<std::uint64_t> total) {
    // With 512 of 2048 bytes loaded, the mascot shows 25. An unknown or zero total switches it to
    // its loading form, which also avoids dividing by zero.
    if (total && *total > 0)
      mascot->update(false, 100.0 * static_cast<double>(loaded) / static_cast<double>(*total));
    else
      mascot->update(true, std::nullopt);
  };
  return options;
}

}  // namespace

MoodlePicture::MoodlePicture(Fetch fetch, int width, int height, double blurSigma)
    : NetworkImage(std::move(fetch), withMascot(width, height, blurSigma)),
      width_(width),
      height_(height) {
  get_style_context()->add_class("moodle-picture");
  // The picture replaces the mascot at once, as the mascot's own progress
  // already showed the loading.
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
}

PennaloIconWidget* MoodlePicture::placeholder() const {
  // The cast holds because withMascot always sets a PennaloIconWidget as the placeholder.
  return static_cast<PennaloIconWidget*>(NetworkImage::placeholder());
}

void MoodlePicture::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // The minimum is min(width, 16): a 145-wide picture may shrink to 16, while one narrower than 16
  // keeps its own width.
  minimum = std::min(width_, 16);
  natural = width_;
}

void MoodlePicture::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = height_;
}

void MoodlePicture::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  minimum = natural = height_;
}

}  // namespace pennalo
