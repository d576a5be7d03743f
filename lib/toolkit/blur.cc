/*
 * Applies a separable Gaussian blur in place to 4-byte pixels. One normalised kernel is built,
 * then a horizontal pass runs over every row and a vertical pass over every column. blurLine
 * writes each line into a scratch buffer first, so already blurred samples never feed the rest of
 * the same line. blurred wraps this for pixbufs and blurs a four-channel copy.
 */
#include "toolkit/blur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace pennalo::toolkit {

namespace {

// One pass over `count` samples `step` bytes apart.
void blurLine(unsigned char* first, int count, int step, const std::vector<float>& kernel,
              std::vector<float>& scratch) {
  // The kernel has odd length 2r+1, so halving its size gives r.
  const int radius = static_cast<int>(kernel.size() / 2);
  scratch.assign(static_cast<std::size_t>(count) * 4, 0.0f);
  for (int i = 0; i < count; ++i) {
    float sum[4] = {0, 0, 0, 0};
    for (int k = -radius; k <= radius; ++k) {
      // Samples past either end repeat the edge pixel, so borders are not darkened by missing
      // neighbours.
      int j = std::clamp(i + k, 0, count - 1);
      const unsigned char* p = first + static_cast<std::ptrdiff_t>(j) * step;
      float w = kernel[static_cast<std::size_t>(k + radius)];
      for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
    }
    for (int c = 0; c < 4; ++c) scratch[static_cast<std::size_t>(i) * 4 + c] = sum[c];
  }
  for (int i = 0; i < count; ++i) {
    unsigned char* p = first + static_cast<std::ptrdiff_t>(i) * step;
    for (int c = 0; c < 4; ++c) {
      float v = scratch[static_cast<std::size_t>(i) * 4 + c];
      // The weights sum to 1, so the sum stays near 0–255. Rounding and clamping absorb float
      // error before the byte is stored.
      p[c] = static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
    }
  }
}

}  // namespace

void gaussianBlur(unsigned char* data, int width, int height, int stride, double sigma) {
  if (sigma <= 0 || width <= 0 || height <= 0) return;
  // Three sigmas hold all but 0.3 % of the weight.
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
  float total = 0;
  for (int k = -radius; k <= radius; ++k) {
    float w = static_cast<float>(std::exp(-(k * k) / (2 * sigma * sigma)));
    kernel[static_cast<std::size_t>(k + radius)] = w;
    total += w;
  }
  // Normalising makes the weights sum to 1, so flat areas keep their brightness.
  for (float& w : kernel) w /= total;

  // Channel by channel: premultiplied pixels blur without fringes.
  std::vector<float> scratch;
  for (int y = 0; y < height; ++y)
    blurLine(data + static_cast<std::ptrdiff_t>(y) * stride, width, 4, kernel, scratch);
  // The column pass starts at byte x·4 of the first row and steps one rowstride per pixel.
  for (int x = 0; x < width; ++x)
    blurLine(data + static_cast<std::ptrdiff_t>(x) * 4, height, stride, kernel, scratch);
}

Glib::RefPtr<Gdk::Pixbuf> blurred(const Glib::RefPtr<Gdk::Pixbuf>& picture, double sigma) {
  if (!picture || sigma <= 0.05) return picture;
  // Both branches give a new four-channel pixbuf, which gaussianBlur requires, and the caller's
  // picture stays unchanged.
  auto copy = picture->get_has_alpha() ? picture->copy() : picture->add_alpha(false, 0, 0, 0);
  gaussianBlur(copy->get_pixels(), copy->get_width(), copy->get_height(), copy->get_rowstride(),
               sigma);
  return copy;
}

}  // namespace pennalo::toolkit
