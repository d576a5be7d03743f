/*
 * Decodes fetched picture bytes with a GdkPixbufLoader, shrinking the decode when a target box is
 * given, and draws a pixbuf scaled to cover a rectangle. NetworkImage is a stack that shows the
 * optional placeholder, starts a detached load task and, when the task reports back, stores the
 * blurred pixbuf and switches to a drawing area that paints it through drawCover. The task reaches
 * the view only through a weak pointer to alive_. The destructor resets alive_ before cancelling
 * cancel_, so a load that ends after destruction reports nothing. Progress updates loaded_ and
 * total_ and forwards them to the options' callback.
 */
#include "toolkit/network_image.h"

#include <gdk/gdk.h>
#include <gdkmm/general.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "async/timing.h"
#include "platform/http/http_errors.h"
#include "toolkit/blur.h"
#include "toolkit/error_boundary.h"

namespace pennalo::toolkit {

namespace {

// Shared between decodePicture and the size-prepared handler through a pointer; scale stays 1
// unless the handler shrinks the decode.
struct SizeRequest {
  DecodeSize size;
  double scale = 1;
};

// Before the decoder allocates the picture: the size to decode at.
void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* request = static_cast<SizeRequest*>(data);
  const DecodeSize& size = request->size;
  // Any non-positive target or source side leaves the loader at the picture's own size.
  if (size.width <= 0 || size.height <= 0 || width <= 0 || height <= 0) return;
  // The larger ratio is the smallest scale that still covers both sides: 4000×3000 into 400×200
  // gives max(0.1, 0.0667) = 0.1, so 400×300.
  const double scale =
      std::max(static_cast<double>(size.width) / width, static_cast<double>(size.height) / height);
  // A ratio of 1 or more would enlarge the picture, so it is decoded at its own size instead.
  if (scale >= 1) return;
  // Rounding up, with a floor of 1 pixel, keeps each side at least as large as the covering size.
  const int w = std::max(1, static_cast<int>(std::ceil(width * scale)));
  const int h = std::max(1, static_cast<int>(std::ceil(height * scale)));
  gdk_pixbuf_loader_set_size(loader, w, h);
  // Taken from the rounded width, so it is the factor actually applied.
  request->scale = static_cast<double>(w) / width;
}

}  // namespace

Glib::RefPtr<Gdk::Pixbuf> decodePicture(const std::vector<std::uint8_t>& bytes, std::string* reason,
                                        DecodeSize size) {
  // Reset first, so every failure leaves the caller's scale at 1.
  if (size.scale != nullptr) *size.scale = 1;
  if (bytes.empty()) {
    if (reason != nullptr) *reason = "no picture";
    return {};
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // The handler gets this stack object's address; it is used only while the loader writes and
  // closes below.
  SizeRequest request{size};
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &request);
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  // Close runs even after a failed write. The error slot is passed only when it is still empty, so
  // the write's error is kept and a GError is never set twice.
  ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
  // The message is copied before the error is freed; without a GError a generic reason stands.
  std::string problem = error != nullptr ? error->message : "undecodable picture";
  g_clear_error(&error);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  Glib::RefPtr<Gdk::Pixbuf> picture;
  // The extra reference keeps the pixbuf alive after the loader is unreffed below.
  if (pixbuf != nullptr) picture = Glib::wrap(pixbuf, true);
  g_object_unref(loader);
  // A loader that reported success without producing a pixbuf still yields a reason.
  if (ok && !picture) problem = "no picture";
  if (!picture && reason != nullptr) *reason = problem;
  if (picture && size.scale != nullptr) *size.scale = request.scale;
  return picture;
}

void drawCover(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Gdk::Pixbuf>& picture,
               double width, double height) {
  if (!picture || picture->get_width() <= 0 || picture->get_height() <= 0 || width <= 0 ||
      height <= 0)
    return;
  // Scaled to the width; a picture too flat for the box is scaled to the
  // height instead, so the box is always covered.
  const double scale = std::max(width / picture->get_width(), height / picture->get_height());
  const double w = picture->get_width() * scale, h = picture->get_height() * scale;
  // save and restore keep the clip and the transform from leaking into later drawing on the
  // caller's context.
  cr->save();
  cr->rectangle(0, 0, width, height);
  cr->clip();
  // A 200×100 picture in a 100×100 box gets scale 1 and is shifted by (-50, 0), so the clip trims
  // equal parts from both sides.
  cr->translate((width - w) / 2, (height - h) / 2);
  cr->scale(scale, scale);
  Gdk::Cairo::set_source_pixbuf(cr, picture, 0, 0);
  cr->paint();
  cr->restore();
}

// Delegates with an empty Fetch so that nothing starts until cancel_ exists; the request captures
// it, so the destructor's cancel reaches this fetch.
NetworkImage::NetworkImage(std::string url, http::Sessions& sessions, NetworkImageOptions options)
    : NetworkImage(Fetch(), std::move(options)) {
  http::Session* session = &sessions.sessionFor(url);
  start([session, url = std::move(url), cancel = cancel_](http::Progress progress) {
    http::Request request;
    request.url = url;
    request.cancellable = cancel;
    return session->send(std::move(request), std::move(progress));
  });
}

NetworkImage::NetworkImage(Fetch fetch, NetworkImageOptions options)
    : options_(std::move(options)),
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
  // Empty when called from the address constructor, which starts its own fetch.
  if (fetch) start(std::move(fetch));
}

NetworkImage::~NetworkImage() {
  // Dropping the only strong reference first makes every later lock in a running task fail.
  alive_.reset();
  g_cancellable_cancel(cancel_.get());
}

void NetworkImage::start(Fetch fetch) {
  async::startWithoutWaiting(load(std::move(fetch), alive_));
}

async::Task<void> NetworkImage::load(Fetch fetch, std::weak_ptr<NetworkImage*> alive) {
  auto progress = [alive](std::int64_t received, std::int64_t total) {
    if (auto view = alive.lock()) guard([&] { (*view)->onProgress(received, total); });
  };
  Glib::RefPtr<Gdk::Pixbuf> picture;
  double scale = 1;
  std::string reason;
  try {
    // The request is sent before this task first waits; the outcome is
    // reported from the loop, also for an address that does not parse.
    async::Task<http::Response> sending = fetch(progress);
    co_await async::nextLoopTurn();
    http::Response response = co_await std::move(sending);
    // Any status other than 200 becomes the reason; decoding needs the view's decode size, so it
    // is skipped once the view is gone.
    if (response.status != 200)
      reason = "HTTP status " + std::to_string(response.status);
    else if (auto view = alive.lock())
      picture = decodePicture(response.body, &reason, (*view)->decodeSize(&scale));
  } catch (const std::exception& e) {
    reason = e.what();
  }
  // Guarantees that a missing picture always comes with a reason.
  if (reason.empty() && !picture) reason = "no picture";
  if (auto view = alive.lock()) guard([&] { (*view)->onFinished(picture, scale, reason); });
}

void NetworkImage::onProgress(std::int64_t received, std::int64_t total) {
  loaded_ = static_cast<std::uint64_t>(received);
  // A reply of unknown length (total not positive) leaves the expected total as it was.
  if (total > 0) total_ = static_cast<std::uint64_t>(total);
  if (options_.onProgress) options_.onProgress(loaded_, total_);
}

DecodeSize NetworkImage::decodeSize(double* scale) const {
  // In device pixels: a view on a scaled monitor draws more of them.
  const int factor = std::max(1, get_scale_factor());
  DecodeSize size;
  // Both sides are needed. A 100×50 view at factor 2 decodes at 200×100; otherwise -1 keeps the
  // full size.
  if (options_.width > 0 && options_.height > 0) {
    size.width = options_.width * factor;
    size.height = options_.height * factor;
  }
  size.scale = scale;
  return size;
}

void NetworkImage::onFinished(Glib::RefPtr<Gdk::Pixbuf> pixbuf, double scale,
                              const std::string& error) {
  // On failure the visible child stays as it is, normally the placeholder.
  if (!error.empty() || !pixbuf) {
    if (options_.onError) options_.onError(error.empty() ? "no picture" : error);
    return;
  }
  // The blur's radius is given for the picture's own size.
  pixbuf_ = blurred(pixbuf, options_.blurSigma * scale);
  picture_.show();
  set_visible_child("picture");
  // The preferred sizes depend on pixbuf_ when no size is set, so layout is redone.
  queue_resize();
  picture_.queue_draw();
  if (options_.onLoaded) options_.onLoaded();
}
void NetworkImage::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Stack::get_preferred_width_vfunc(minimum, natural);
  // A set width fixes the natural width and caps the minimum; with -1 the natural width grows to
  // the loaded picture's.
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

// Draws whatever pixbuf_ holds; without one drawCover returns at once. Returning true ends the
// draw signal here.
bool NetworkImage::Picture::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  drawCover(cr, owner_.pixbuf_, get_allocated_width(), get_allocated_height());
  return true;
}

}  // namespace pennalo::toolkit
