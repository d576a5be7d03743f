// Draws the intro's picture of the app, assets/images/PennaloMockup2.png:
// screenshots of our own screens, each in a phone frame, the first one in
// front and the others tilted behind it. Cairo only, no display needed.
//
//   make_mockup OUT.png FRONT.png [BACK.png ...]
//
// The screenshots come from our own tools under xvfb-run, for example the
// dashboard preview (tests/dashboard_ui) and the journey screens test with
// PENNALO_SCREENSHOT_DIR set (tests/journey_ui).
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 800;
// The phone's screen and its bezel, in canvas units.
constexpr double kScreenHeight = 640;
constexpr double kBezel = 14;
constexpr double kCorner = 46;

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// One phone centred at (cx, cy), turned by `degrees`, showing `shot`.
void drawPhone(cairo_t* cr, cairo_surface_t* shot, double cx, double cy, double degrees) {
  const double shotW = cairo_image_surface_get_width(shot);
  const double shotH = cairo_image_surface_get_height(shot);
  const double scale = kScreenHeight / shotH;
  const double screenW = shotW * scale;
  const double bodyW = screenW + 2 * kBezel;
  const double bodyH = kScreenHeight + 2 * kBezel;

  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, degrees * M_PI / 180);
  cairo_translate(cr, -bodyW / 2, -bodyH / 2);

  // A soft shadow: widening, fading outlines.
  for (int i = 12; i >= 1; --i) {
    roundedRect(cr, -i + 6, -i + 14, bodyW + 2 * i, bodyH + 2 * i, kCorner + i);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.035);
    cairo_fill(cr);
  }
  // Body with a lighter rim.
  roundedRect(cr, 0, 0, bodyW, bodyH, kCorner);
  cairo_set_source_rgb(cr, 0.13, 0.15, 0.18);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 3);
  cairo_set_source_rgb(cr, 0.32, 0.35, 0.40);
  cairo_stroke(cr);

  // The screenshot, clipped to the screen's rounded corners.
  cairo_save(cr);
  roundedRect(cr, kBezel, kBezel, screenW, kScreenHeight, kCorner - kBezel);
  cairo_clip(cr);
  cairo_translate(cr, kBezel, kBezel);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, shot, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  cairo_paint(cr);
  cairo_restore(cr);

  // The camera at the top of the screen.
  cairo_arc(cr, bodyW / 2, kBezel + 14, 6, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, 0.05, 0.06, 0.07);
  cairo_fill(cr);

  cairo_restore(cr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT.png FRONT.png [BACK.png ...]\n", argv[0]);
    return 2;
  }
  std::vector<cairo_surface_t*> shots;
  for (int i = 2; i < argc; ++i) {
    cairo_surface_t* shot = cairo_image_surface_create_from_png(argv[i]);
    if (cairo_surface_status(shot) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    shots.push_back(shot);
  }

  cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(canvas);
  // Behind: the other screens, tilted left and right; in front: the first.
  const double backX[] = {kWidth * 0.30, kWidth * 0.70};
  const double backTurn[] = {-9, 9};
  for (std::size_t i = 1; i < shots.size() && i <= 2; ++i)
    drawPhone(cr, shots[i], backX[i - 1], kHeight / 2.0 + 20, backTurn[i - 1]);
  drawPhone(cr, shots[0], kWidth / 2.0, kHeight / 2.0, 0);

  cairo_destroy(cr);
  cairo_status_t status = cairo_surface_write_to_png(canvas, argv[1]);
  cairo_surface_destroy(canvas);
  for (auto* shot : shots) cairo_surface_destroy(shot);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
