#include "toolkit/network_image.h"

#include <gdk/gdk.h>
#include <gdkmm/general.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "async/loop.h"
#include "toolkit/blur.h"
#include "toolkit/error_boundary.h"

namespace pennalo::toolkit {

namespace {

constexpr gsize kChunk = 16 * 1024;

}  // namespace

// The running fetch. It outlives the view if the view goes first; `owner`
// is then null and the callbacks only clean up.
struct NetworkImage::Fetch {
  NetworkImage* owner = nullptr;
  SoupSession* session = nullptr;
  SoupMessage* message = nullptr;
  GInputStream* stream = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();

  ~Fetch() {
    if (stream) g_object_unref(stream);
    if (message) g_object_unref(message);
    if (session) g_object_unref(session);
    g_object_unref(cancellable);
    gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
  }

  // Each callback holds one reference to the fetch, passed as user data.
  static void onSent(GObject* source, GAsyncResult* result, gpointer data);
  static void onRead(GObject* source, GAsyncResult* result, gpointer data);
  void readNext(std::shared_ptr<Fetch>* self);
  void finish(std::shared_ptr<Fetch>* self, const std::string& error);
};

void NetworkImage::Fetch::readNext(std::shared_ptr<Fetch>* self) {
  g_input_stream_read_bytes_async(stream, kChunk, G_PRIORITY_DEFAULT, cancellable, &Fetch::onRead,
                                  self);
}

void NetworkImage::Fetch::finish(std::shared_ptr<Fetch>* self, const std::string& error) {
  GError* closeError = nullptr;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf;
  std::string reason = error;
  if (reason.empty()) {
    if (gdk_pixbuf_loader_close(loader, &closeError)) {
      if (GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader))
        pixbuf = Glib::wrap(p, true);
      else
        reason = "no picture";
    } else {
      reason = closeError ? closeError->message : "undecodable picture";
      g_clear_error(&closeError);
    }
  }
  if (owner) {
    NetworkImage* view = owner;
    guard([&] { view->onFinished(pixbuf, reason); });
  }
  delete self;
}

void NetworkImage::Fetch::onSent(GObject* source, GAsyncResult* result, gpointer data) {
  auto* self = static_cast<std::shared_ptr<Fetch>*>(data);
  Fetch& f = **self;
  GError* error = nullptr;
  GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
  if (!stream) {
    std::string reason = error ? error->message : "request failed";
    g_clear_error(&error);
    f.finish(self, reason);
    return;
  }
  f.stream = stream;
  guint status = soup_message_get_status(f.message);
  if (status != SOUP_STATUS_OK) {
    f.finish(self, "HTTP status " + std::to_string(status));
    return;
  }
  goffset length =
      soup_message_headers_get_content_length(soup_message_get_response_headers(f.message));
  if (f.owner && length > 0) f.owner->total_ = std::uint64_t(length);
  if (f.owner) {
    NetworkImage* view = f.owner;
    guard([&] { view->onChunk(0); });
  }
  f.readNext(self);
}

void NetworkImage::Fetch::onRead(GObject* source, GAsyncResult* result, gpointer data) {
  auto* self = static_cast<std::shared_ptr<Fetch>*>(data);
  Fetch& f = **self;
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (!bytes) {
    std::string reason = error ? error->message : "read failed";
    g_clear_error(&error);
    f.finish(self, reason);
    return;
  }
  gsize size = g_bytes_get_size(bytes);
  if (size == 0) {
    g_bytes_unref(bytes);
    f.finish(self, "");
    return;
  }
  GError* decodeError = nullptr;
  bool ok = gdk_pixbuf_loader_write_bytes(f.loader, bytes, &decodeError);
  g_bytes_unref(bytes);
  if (!ok) {
    std::string reason = decodeError ? decodeError->message : "undecodable picture";
    g_clear_error(&decodeError);
    f.finish(self, reason);
    return;
  }
  if (f.owner) {
    NetworkImage* view = f.owner;
    guard([&] { view->onChunk(size); });
  }
  f.readNext(self);
}

NetworkImage::NetworkImage(std::string url, SoupSession* session, NetworkImageOptions options)
    : url_(std::move(url)), options_(std::move(options)), picture_(*this) {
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

  fetch_ = std::make_shared<Fetch>();
  fetch_->owner = this;
  fetch_->session = session ? SOUP_SESSION(g_object_ref(session)) : soup_session_new();
  fetch_->message = soup_message_new("GET", url_.c_str());
  if (!fetch_->message) {
    // Not a valid address: nothing to fetch. Reported from the loop, as a
    // failed request would be.
    auto fetch = fetch_;
    async::post([fetch] {
      if (fetch->owner) guard([&] { fetch->owner->onFinished({}, "invalid address"); });
    });
    return;
  }
  soup_session_send_async(fetch_->session, fetch_->message, G_PRIORITY_DEFAULT, fetch_->cancellable,
                          &Fetch::onSent, new std::shared_ptr<Fetch>(fetch_));
}

NetworkImage::~NetworkImage() {
  fetch_->owner = nullptr;
  g_cancellable_cancel(fetch_->cancellable);
}

void NetworkImage::onChunk(std::uint64_t size) {
  loaded_ += size;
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
