#include "ui/widgets/moodle/moodle_picture.h"

#include <gdkmm/general.h>
#include <gdkmm/pixbufloader.h>

#include <cmath>

#include "toolkit/blur.h"
#include "toolkit/network_image.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo {

MoodlePicture::MoodlePicture(Fetch fetch, int width, int height, double blurSigma)
    : width_(width), height_(height), blurSigma_(blurSigma), alive_(std::make_shared<bool>(true)) {
  get_style_context()->add_class("moodle-picture");
  placeholder_ = Gtk::make_managed<PennaloIconWidget>(nullptr, true);
  setChild(placeholder_);
  async::startWithoutWaiting(load(std::move(fetch), alive_));
}

MoodlePicture::~MoodlePicture() { *alive_ = false; }

async::Task<void> MoodlePicture::load(Fetch fetch, std::shared_ptr<bool> alive) {
  std::optional<http::Response> response;
  http::Progress progress = [this, alive](std::int64_t received, std::int64_t total) {
    if (*alive) onProgress(received, total);
  };
  try {
    response = co_await fetch(std::move(progress));
  } catch (const std::exception&) {
    co_return;  // no picture: the mascot stays
  }
  if (!*alive || response->status != 200) co_return;
  Glib::RefPtr<Gdk::Pixbuf> picture = decode(response->body);
  if (!picture) co_return;
  if (blurSigma_ > 0) picture = toolkit::blurred(picture, blurSigma_);
  show(std::move(picture));
}

void MoodlePicture::onProgress(std::int64_t received, std::int64_t total) {
  if (placeholder_ == nullptr) return;
  if (total > 0)
    placeholder_->update(false, 100.0 * static_cast<double>(received) / static_cast<double>(total));
  else
    placeholder_->update(true, std::nullopt);
}

void MoodlePicture::show(Glib::RefPtr<Gdk::Pixbuf> picture) {
  pixbuf_ = std::move(picture);
  setChild(nullptr);
  placeholder_ = nullptr;
  queue_draw();
}

Glib::RefPtr<Gdk::Pixbuf> MoodlePicture::decode(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return {};
  try {
    auto loader = Gdk::PixbufLoader::create();
    loader->write(bytes.data(), bytes.size());
    loader->close();
    return loader->get_pixbuf();
  } catch (const Glib::Error&) {
    return {};
  }
}

void MoodlePicture::drawCover(const Cairo::RefPtr<Cairo::Context>& cr,
                              const Glib::RefPtr<Gdk::Pixbuf>& picture, double width,
                              double height) {
  if (!picture || width <= 0 || height <= 0) return;
  // Scaled to the width; a picture too flat for the box is scaled to the
  // height instead, so the box is always covered.
  const double scale = std::max(width / picture->get_width(), height / picture->get_height());
  const double w = picture->get_width() * scale, h = picture->get_height() * scale;
  cr->save();
  cr->rectangle(0, 0, width, height);
  cr->clip();
  cr->translate((width - w) / 2, (height - h) / 2);
  cr->scale(scale, scale);
  Gdk::Cairo::set_source_pixbuf(cr, picture, 0, 0);
  cr->paint();
  cr->restore();
}

void MoodlePicture::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = std::min(width_, 16);
  natural = width_;
}

void MoodlePicture::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = height_;
}

void MoodlePicture::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  minimum = natural = height_;
}

bool MoodlePicture::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (pixbuf_) {
    drawCover(cr, pixbuf_, get_allocated_width(), get_allocated_height());
    return true;
  }
  return SingleChildContainer::on_draw(cr);
}

}  // namespace pennalo
