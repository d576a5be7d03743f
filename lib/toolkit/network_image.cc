#include "toolkit/network_image.h"

#include <gdk/gdk.h>
#include <gdkmm/general.h>

#include <algorithm>
#include <exception>

#include "async/timing.h"
#include "platform/http/http_errors.h"
#include "toolkit/blur.h"
#include "toolkit/error_boundary.h"

namespace pennalo::toolkit {

namespace {

// Decodes a whole picture; throws std::runtime_error with the reason.
Glib::RefPtr<Gdk::Pixbuf> decode(const std::vector<std::uint8_t>& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
  std::string reason = error != nullptr ? error->message : "undecodable picture";
  g_clear_error(&error);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  Glib::RefPtr<Gdk::Pixbuf> picture;
  if (pixbuf != nullptr) picture = Glib::wrap(pixbuf, true);
  g_object_unref(loader);
  if (!ok) throw std::runtime_error(reason);
  if (!picture) throw std::runtime_error("no picture");
  return picture;
}

}  // namespace

NetworkImage::NetworkImage(std::string url, http::Sessions& sessions, NetworkImageOptions options)
    : url_(std::move(url)),
      options_(std::move(options)),
      picture_(*this),
      cancel_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())),
      alive_(std::make_shared<NetworkImage*>(this)) {
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  set_transition_duration(150);
  get_style_context()->add_class("network-image");
  if (options_.placeholder) {
    add(*options_.placeholder, "placeholder");
    options_.placeholder->show_all();
  }
  add(picture_, "picture");
  picture_.show();
  set_visible_child(options_.placeholder ? "placeholder" : "picture");
  async::startWithoutWaiting(load(sessions.sessionFor(url_), url_, cancel_, alive_));
}

NetworkImage::~NetworkImage() {
  alive_.reset();
  g_cancellable_cancel(cancel_.get());
}

async::Task<void> NetworkImage::load(http::Session& session, std::string url,
                                     GObjectPtr<GCancellable> cancel,
                                     std::weak_ptr<NetworkImage*> alive) {
  http::Request request;
  request.url = std::move(url);
  request.cancellable = cancel;
  auto progress = [alive](std::int64_t received, std::int64_t total) {
    if (auto view = alive.lock()) guard([&] { (*view)->onProgress(received, total); });
  };
  Glib::RefPtr<Gdk::Pixbuf> picture;
  std::string reason;
  try {
    // The session takes the request before this task first waits; the
    // outcome is reported from the loop, also for an address that does not
    // parse.
    async::Task<http::Response> sending = session.send(std::move(request), progress);
    co_await async::nextLoopTurn();
    http::Response response = co_await std::move(sending);
    if (response.status != 200)
      reason = "HTTP status " + std::to_string(response.status);
    else
      picture = decode(response.body);
  } catch (const std::exception& e) {
    reason = e.what();
  }
  if (reason.empty() && !picture) reason = "no picture";
  if (auto view = alive.lock()) guard([&] { (*view)->onFinished(picture, reason); });
}

void NetworkImage::onProgress(std::int64_t received, std::int64_t total) {
  loaded_ = static_cast<std::uint64_t>(received);
  if (total > 0) total_ = static_cast<std::uint64_t>(total);
  if (options_.onProgress) options_.onProgress(loaded_, total_);
}

void NetworkImage::onFinished(Glib::RefPtr<Gdk::Pixbuf> pixbuf, const std::string& error) {
  if (!error.empty() || !pixbuf) {
    if (options_.onError) options_.onError(error.empty() ? "no picture" : error);
    return;
  }
  pixbuf_ = blurred(pixbuf, options_.blurSigma);
  picture_.show();
  set_visible_child("picture");
  queue_resize();
  picture_.queue_draw();
  if (options_.onLoaded) options_.onLoaded();
}
void NetworkImage::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Stack::get_preferred_width_vfunc(minimum, natural);
  if (options_.width >= 0) {
    minimum = std::min(minimum, options_.width);
    natural = options_.width;
  } else if (pixbuf_) {
    natural = std::max(natural, pixbuf_->get_width());
  }
}

void NetworkImage::get_preferred_height_vfunc(int& minimum, int& natural) const {
  Gtk::Stack::get_preferred_height_vfunc(minimum, natural);
  if (options_.height >= 0) {
    minimum = std::min(minimum, options_.height);
    natural = options_.height;
  } else if (pixbuf_) {
    natural = std::max(natural, pixbuf_->get_height());
  }
}

bool NetworkImage::Picture::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto pixbuf = owner_.pixbuf_;
  if (!pixbuf || pixbuf->get_width() <= 0) return true;
  double width = get_allocated_width(), height = get_allocated_height();
  // Scaled to the width, centred vertically, clipped to the view.
  double scale = width / pixbuf->get_width();
  cr->rectangle(0, 0, width, height);
  cr->clip();
  cr->translate(0, (height - pixbuf->get_height() * scale) / 2);
  cr->scale(scale, scale);
  Gdk::Cairo::set_source_pixbuf(cr, pixbuf, 0, 0);
  cr->paint();
  return true;
}

}  // namespace pennalo::toolkit
