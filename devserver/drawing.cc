/*
 * Draws the demo's pictures and PDFs with Cairo. Each PNG function creates an ARGB image surface
 * and a context, both freed by unique_ptr, paints, calls check to surface any Cairo error and
 * serialises the pixels with toPng. The PDF functions draw the same way through PdfDocument, whose
 * stream callback gathers the PDF bytes in a string until finish. The text helpers font, fit, wrap
 * and showCentered all measure with the context's current font, so the font must be selected
 * before anything is measured or centred.
 */
#include "drawing.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace pennalo::devserver {
namespace {

// The family every font call selects through Cairo's toy font API.
constexpr const char* kFont = "Inter";

struct Rgb {
  double r, g, b;
};

// Skips an optional '#' and reads up to six hex digits, e.g. "#336699" gives 0x336699 and red
// 0x33/255 = 0.2. Text with no leading hex digit yields mid grey instead of failing.
Rgb parseColor(const std::string& hex) {
  unsigned value = 0;
  const char* digits = hex.c_str() + (hex.starts_with("#") ? 1 : 0);
  if (std::sscanf(digits, "%6x", &value) != 1) return {0.5, 0.5, 0.5};
  return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Weighted brightness of the three channels against a threshold of 200/255 (about 0.78); light
// colours get dark text on course pictures.
bool isLight(Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b > 200.0 / 255.0; }

void setColor(cairo_t* cr, Rgb c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// Cairo stream callback; `closure` must point to the std::string that collects the bytes, and
// every chunk is accepted.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Flushes first so all pending drawing is in the pixels before they are encoded.
std::string toPng(cairo_surface_t* surface) {
  std::string out;
  cairo_surface_flush(surface);
  if (cairo_surface_write_to_png_stream(surface, appendToString, &out) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("writing a PNG failed");
  return out;
}

// A Cairo context keeps its first error and ignores later calls, so one check after all drawing
// catches a failure in any step.
void check(cairo_t* cr) {
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cairo: ") + cairo_status_to_string(cairo_status(cr)));
}

void font(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// Uses x_advance, the pen movement, so the width matches where the next text would start, not just
// the inked area.
double textWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text.c_str(), &ext);
  return ext.x_advance;
}

// Shortens `text` with an ellipsis until it fits `width`; UTF-8 aware.
std::string fit(cairo_t* cr, std::string text, double width) {
  // Text that already fits is returned without an ellipsis; otherwise characters are dropped from
  // the end until text plus "…" fits, and an empty result still yields "…".
  if (textWidth(cr, text) <= width) return text;
  while (!text.empty() && textWidth(cr, text + "…") > width) {
    // Drops the last byte; for a multi-byte UTF-8 character that is a continuation byte
    // (10xxxxxx).
    text.pop_back();
    // Drops the remaining continuation bytes of the same character.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
      text.pop_back();
    // Drops the lead byte (11xxxxxx), so the character is removed whole and no broken sequence
    // reaches Cairo.
    if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0xC0) text.pop_back();
  }
  return text + "…";
}

void showAt(cairo_t* cr, double x, double y, const std::string& text) {
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

void showCentered(cairo_t* cr, double cx, double y, const std::string& text) {
  showAt(cr, cx - textWidth(cr, text) / 2, y, text);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // A new sub-path keeps the first arc from being joined by a line to the current point; the four
  // quarter arcs then run clockwise from the top-right corner.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Breaks `text` into lines that fit `width` in the current font of `target`.
// Measures on a scratch image surface: measuring on a PDF surface makes cairo
// embed a fresh font subset for many of the measured strings.
std::vector<std::string> wrap(cairo_t* target, const std::string& text, double width) {
  // A 1×1 A8 surface is enough, since only text extents are read from it.
  Surface scratch(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1), cairo_surface_destroy);
  Context measure(cairo_create(scratch.get()), cairo_destroy);
  cairo_t* cr = measure.get();
  // Copies face and font matrix (which holds the size) so the widths measured here match the
  // target's current font.
  cairo_set_font_face(cr, cairo_get_font_face(target));
  cairo_matrix_t matrix;
  cairo_get_font_matrix(target, &matrix);
  cairo_set_font_matrix(cr, &matrix);
  std::vector<std::string> lines;
  std::string line, word;
  auto flushWord = [&]() {
    if (word.empty()) return;
    std::string candidate = line.empty() ? word : line + " " + word;
    // A line is only broken when it already has a word, so a single word wider than `width` stays
    // on a line of its own, unshortened.
    if (!line.empty() && textWidth(cr, candidate) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
    word.clear();
  };
  // Only ' ' separates words; runs of spaces give empty words, which flushWord skips, so they
  // collapse to one space.
  for (char c : text) {
    if (c == ' ') {
      flushWord();
    } else {
      word.push_back(c);
    }
  }
  flushWord();
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Takes the first byte of each space-separated word, e.g. "Anna Maria Berg" gives "AMB".
std::string initials(const std::string& name) {
  std::string out;
  bool start = true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ' ') {
      start = true;
    } else if (start) {
      out.push_back(name[i]);
      start = false;
    }
  }
  // More than two initials keep the first and the last, so "AMB" becomes "AB".
  if (out.size() > 2) out = std::string{out.front(), out.back()};
  return out;
}

// Owns a PDF surface that writes through appendToString into bytes_. Draw on cr() and call finish
// once; after that cr() is null.
class PdfDocument {
 public:
  // bytes_ is declared before surface_ and cr_, so the string exists before the stream callback
  // gets its address and is destroyed after them.
  PdfDocument(double width, double height, const std::string& title)
      : surface_(cairo_pdf_surface_create_for_stream(appendToString, &bytes_, width, height),
                 cairo_surface_destroy),
        cr_(cairo_create(surface_.get()), cairo_destroy) {
    cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATOR, "pennalo-devserver");
  }
  cairo_t* cr() { return cr_.get(); }
  std::string finish() {
    check(cr_.get());
    // The context holds a reference to the surface, so it is destroyed first; finishing the
    // surface then writes the rest of the PDF into bytes_.
    cr_.reset();
    cairo_surface_finish(surface_.get());
    if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error("writing a PDF failed");
    surface_.reset();
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
  Surface surface_;
  Context cr_;
};

// Minutes after midnight as "HH:MM", e.g. 485 gives "08:05".
std::string hhmm(int minutes) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
  return buf;
}

}  // namespace

std::string coursePicturePng(const Course& course, int width, int height) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height),
                  cairo_surface_destroy);
  Context ctx(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = ctx.get();
  Rgb base = parseColor(course.colorHex);
  // The gradient runs diagonally from the course colour to that colour 45% of the way to black.
  Rgb dark = mix(base, {0, 0, 0}, 0.45);

  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, width, height);
  cairo_pattern_add_color_stop_rgb(gradient, 0, base.r, base.g, base.b);
  cairo_pattern_add_color_stop_rgb(gradient, 1, dark.r, dark.g, dark.b);
  cairo_set_source(cr, gradient);
  cairo_paint(cr);
  cairo_pattern_destroy(gradient);

  // A few soft circles, placed by the course id so every course looks different.
  for (int i = 0; i < 5; ++i) {
    // Positions come from the course id modulo 100, e.g. id 3 and circle 0 gives (111 % 100)/100,
    // so x = 0.11·width; radius (3+0) % 4 = 3 gives 0.45·height. Opacity rises from 0.08 to 0.20
    // over the five circles.
    double cx = width * (((course.id * 37 + i * 53) % 100) / 100.0);
    double cy = height * (((course.id * 17 + i * 71) % 100) / 100.0);
    double radius = height * (0.15 + 0.1 * ((course.id + i) % 4));
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.08 + 0.03 * i);
    cairo_fill(cr);
  }
  // Cairo places text at its baseline, so 0.62·height puts the subject name a little below the
  // middle.
  font(cr, height * 0.32, true);
  setColor(cr, isLight(base) ? Rgb{0.15, 0.15, 0.15} : Rgb{1, 1, 1}, 0.92);
  showCentered(cr, width / 2.0, height * 0.62, fit(cr, course.subject->name, width * 0.9));
  font(cr, height * 0.1, false);
  showCentered(cr, width / 2.0, height * 0.85, fit(cr, course.shortName, width * 0.9));
  check(cr);
  return toPng(surface.get());
}

std::string avatarPng(const DemoAccount& account, int size) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size),
                  cairo_surface_destroy);
  Context ctx(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = ctx.get();
  // Uses the colour of the account's first course, or a fixed colour when the account has none,
  // darkened by 20%.
  Rgb color = parseColor(account.courses.empty() ? "#F98012" : account.courses.front().colorHex);
  cairo_arc(cr, size / 2.0, size / 2.0, size / 2.0, 0, 2 * M_PI);
  setColor(cr, mix(color, {0, 0, 0}, 0.2));
  cairo_fill(cr);
  font(cr, size * 0.4, true);
  setColor(cr, {1, 1, 1});
  showCentered(cr, size / 2.0, size * 0.64, initials(account.name));
  check(cr);
  return toPng(surface.get());
}

std::string contactPicturePng(int size) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size),
                  cairo_surface_destroy);
  Context ctx(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = ctx.get();
  Rgb bg = parseColor("#2B3A55");
  cairo_arc(cr, size / 2.0, size / 2.0, size / 2.0, 0, 2 * M_PI);
  setColor(cr, bg);
  // fill_preserve keeps the disc as the path, so the clip confines head and shoulders to the
  // circle.
  cairo_fill_preserve(cr);
  cairo_clip(cr);
  // A simple bust: head and shoulders.
  setColor(cr, parseColor("#F2C49B"));
  cairo_arc(cr, size * 0.5, size * 0.4, size * 0.17, 0, 2 * M_PI);
  cairo_fill(cr);
  setColor(cr, parseColor("#F98012"));
  // The upper half circle centred near the bottom edge forms the shoulders; the clip cuts away
  // what lies outside the disc.
  cairo_arc(cr, size * 0.5, size * 0.98, size * 0.36, M_PI, 2 * M_PI);
  cairo_fill(cr);
  check(cr);
  return toPng(surface.get());
}

std::string bannerPng(const std::string& title, const std::string& colorHex, int width,
                      int height) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height),
                  cairo_surface_destroy);
  Context ctx(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = ctx.get();
  Rgb base = parseColor(colorHex);
  setColor(cr, base);
  cairo_paint(cr);
  // Eight diagonal stripes; each rises by `height` while moving right by `height`, so all run at
  // 45 degrees.
  for (int i = 0; i < 8; ++i) {
    cairo_move_to(cr, width * (i / 8.0), height);
    cairo_line_to(cr, width * (i / 8.0) + height, 0);
    cairo_set_line_width(cr, height * 0.06);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
    cairo_stroke(cr);
  }
  font(cr, height * 0.3, true);
  setColor(cr, {1, 1, 1});
  showCentered(cr, width / 2.0, height * 0.6, fit(cr, title, width * 0.9));
  check(cr);
  return toPng(surface.get());
}

std::string timetablePdf(const DemoAccount& account, const DemoCalendar& calendar, bool dark) {
  // Landscape A4 in PDF points (842 × 595), with a half-inch margin.
  const double width = 842, height = 595, margin = 36;
  PdfDocument doc(width, height, "Stundenplan von " + account.name);
  cairo_t* cr = doc.cr();

  const Rgb background = dark ? Rgb{0.07, 0.07, 0.08} : Rgb{1, 1, 1};
  const Rgb text = dark ? Rgb{0.93, 0.93, 0.93} : Rgb{0.1, 0.1, 0.12};
  const Rgb muted = dark ? Rgb{0.65, 0.65, 0.68} : Rgb{0.4, 0.4, 0.45};
  const Rgb grid = dark ? Rgb{0.25, 0.25, 0.28} : Rgb{0.82, 0.82, 0.85};
  setColor(cr, background);
  cairo_paint(cr);

  Day monday = calendar.schoolWeekMonday();
  Day friday = monday + std::chrono::days{4};
  font(cr, 20, true);
  setColor(cr, text);
  showAt(cr, margin, margin + 14, "Stundenplan von " + account.name);
  font(cr, 11, false);
  setColor(cr, muted);
  showAt(cr, margin, margin + 32,
         "Klasse " + account.className + " · KW " + std::to_string(isoWeekNumber(monday)) + " · " +
             formatGerman(monday) + " bis " + formatGerman(friday));

  // The row count is the highest lesson number of the week, at least 1; period() throws
  // std::out_of_range above 12, so every lesson number must lie in 1…12.
  int lastStunde = 1;
  for (const Lesson& l : account.week) lastStunde = std::max(lastStunde, l.stunde);
  const double top = margin + 46, labelWidth = 78, headerHeight = 30;
  const double columnWidth = (width - 2 * margin - labelWidth) / 5;
  // Height left below the header row, shared by the rows: (595 − 82 − 36 − 30 − 18) / 8 lessons ≈
  // 53.6 points; each column gets (842 − 72 − 78) / 5 = 138.4.
  const double rowHeight = (height - top - margin - headerHeight - 18) / lastStunde;

  for (unsigned wd = 1; wd <= 5; ++wd) {
    Day day = monday + std::chrono::days{wd - 1};
    double x = margin + labelWidth + (wd - 1) * columnWidth;
    font(cr, 11, true);
    setColor(cr, text);
    showCentered(cr, x + columnWidth / 2, top + 11, germanWeekday(day));
    font(cr, 8, false);
    setColor(cr, muted);
    showCentered(cr, x + columnWidth / 2, top + 23, formatGerman(day));
  }
  for (int stunde = 1; stunde <= lastStunde; ++stunde) {
    double y = top + headerHeight + (stunde - 1) * rowHeight;
    const Period& p = period(stunde);
    font(cr, 10, true);
    setColor(cr, text);
    showAt(cr, margin, y + rowHeight / 2 - 1, std::to_string(stunde) + ". Stunde");
    font(cr, 8, false);
    setColor(cr, muted);
    showAt(cr, margin, y + rowHeight / 2 + 10, hhmm(p.start) + " – " + hhmm(p.end));
    cairo_move_to(cr, margin, y);
    cairo_line_to(cr, width - margin, y);
    setColor(cr, grid);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
  }
  for (const Lesson& l : account.week) {
    // Boxes are inset by 2 points on every side from their grid cell.
    double x = margin + labelWidth + (l.weekday - 1) * columnWidth + 2;
    double y = top + headerHeight + (l.stunde - 1) * rowHeight + 2;
    Rgb color = parseColor(l.subject->colorHex);
    roundedRect(cr, x, y, columnWidth - 4, rowHeight - 4, 5);
    // Light design tints the subject colour 75% towards white; dark design blends it 55% into the
    // page background.
    setColor(cr, dark ? mix(color, background, 0.55) : mix(color, {1, 1, 1}, 0.75));
    cairo_fill(cr);
    double inner = columnWidth - 14;
    // Font sizes shrink with the row height when many lessons make rows low, capped at 11 and 8.5
    // points.
    font(cr, std::min(11.0, rowHeight * 0.3), true);
    setColor(cr, text);
    showAt(cr, x + 6, y + rowHeight * 0.42, fit(cr, l.subject->longName, inner));
    font(cr, std::min(8.5, rowHeight * 0.24), false);
    setColor(cr, muted);
    showAt(cr, x + 6, y + rowHeight * 0.76,
           fit(cr, l.teacher->lastName + " · " + l.room->name, inner));
  }
  font(cr, 8, false);
  setColor(cr, muted);
  showAt(cr, margin, height - margin + 16,
         "Erstellt mit Pennalo am " + formatGerman(calendar.today()) + " · Daten ohne Gewähr");
  return doc.finish();
}

std::string documentPdf(const std::string& title, const std::vector<std::string>& paragraphs) {
  // Portrait A4 (595 × 842 points); all lines go on the one page.
  const double width = 595, height = 842, margin = 56;
  PdfDocument doc(width, height, title);
  cairo_t* cr = doc.cr();
  setColor(cr, {1, 1, 1});
  cairo_paint(cr);
  font(cr, 22, true);
  setColor(cr, {0.1, 0.1, 0.12});
  double y = margin + 20;
  for (const std::string& line : wrap(cr, title, width - 2 * margin)) {
    showAt(cr, margin, y, line);
    y += 28;
  }
  y += 12;
  font(cr, 11.5, false);
  for (const std::string& paragraph : paragraphs) {
    for (const std::string& line : wrap(cr, paragraph, width - 2 * margin)) {
      showAt(cr, margin, y, line);
      y += 16;
    }
    y += 10;
  }
  return doc.finish();
}

}  // namespace pennalo::devserver
