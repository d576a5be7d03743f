// MoodlePicture: a course thumbnail or the fixed Moodle picture, fetched
// through the app's HTTP sessions (the caller's `fetch`, which must use the
// pinned session for the Pennalo server's host) and shown scaled to the
// view's width, centred vertically and clipped, optionally blurred.
//
// While it loads, the mascot stands in: in its loading form while the
// expected total is unknown, otherwise showing the bytes loaded ÷ total ×
// 100. A failed fetch (transport error, a status other than 200, data that
// does not decode) leaves the mascot's loading form for good; nothing is
// reported, a missing picture is no fault. Destroying the view stops the
// fetch from touching it.
#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>

#include <functional>
#include <memory>

#include "async/task.h"
#include "platform/http/http_session.h"
#include "toolkit/single_child_container.h"

namespace pennalo {

class PennaloIconWidget;

class MoodlePicture : public toolkit::SingleChildContainer {
 public:
  using Fetch = std::function<async::Task<http::Response>(http::Progress)>;

  // The view asks for `width` × `height`.
  MoodlePicture(Fetch fetch, int width, int height, double blurSigma);
  ~MoodlePicture() override;

  bool isLoaded() const { return static_cast<bool>(pixbuf_); }
  // The mascot while loading (null once the picture is shown).
  PennaloIconWidget* placeholder() const { return placeholder_; }

  // Decodes encoded picture bytes (PNG, JPEG, ...); null when they do not decode.
  static Glib::RefPtr<Gdk::Pixbuf> decode(const std::vector<std::uint8_t>& bytes);
  // Draws `picture` scaled to cover `width` × `height`, centred and clipped.
  static void drawCover(const Cairo::RefPtr<Cairo::Context>& cr,
                        const Glib::RefPtr<Gdk::Pixbuf>& picture, double width, double height);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  async::Task<void> load(Fetch fetch, std::shared_ptr<bool> alive);
  void onProgress(std::int64_t received, std::int64_t total);
  void show(Glib::RefPtr<Gdk::Pixbuf> picture);

  int width_, height_;
  double blurSigma_;
  PennaloIconWidget* placeholder_ = nullptr;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
  std::shared_ptr<bool> alive_;
};

}  // namespace pennalo
