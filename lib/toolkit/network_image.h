// NetworkImage: the app's one image loader. A picture fetched over HTTP and
// shown scaled to cover the view (scaled to its width, or to its height when
// the picture is flatter than the view; centred and clipped), optionally
// blurred.
//
// While the picture loads, `placeholder` is shown and `onProgress` is told
// the bytes loaded so far and the expected total (none when the reply has
// no Content-Length). A view of a given size decodes the picture at the
// size that covers it (in device pixels), not at its full size; the blur
// is scaled with it, so it looks the same. A failed fetch (transport error, a status other than
// 200, undecodable data) shows `placeholder` for good and calls `onError`.
//
// The picture comes either from an address, fetched with a plain GET
// through the app's sessions (platform/http), which choose the session and
// its trust by the address: pictures on the Pennalo server go through its
// pinned session, and no token or default header is sent; or from a `Fetch`
// of the caller's (a holder's request through the API client). Destroying
// the view cancels an address's fetch; a caller's fetch runs on but no
// longer reaches the view.
#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/stack.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.h"
#include "platform/http/sessions.h"
#include "utils/gobject_ptr.h"

namespace pennalo::toolkit {

struct NetworkImageOptions {
  int width = -1;  // natural size of the view; -1: the picture's own
  int height = -1;
  double blurSigma = 0;                // Gaussian blur of the picture, in pixels
  Gtk::Widget* placeholder = nullptr;  // managed; shown while loading
  std::function<void(std::uint64_t loaded, std::optional<std::uint64_t> total)> onProgress;
  std::function<void()> onLoaded;
  std::function<void(const std::string& reason)> onError;
};

// The size a picture is decoded at: scaled down (never up, proportions
// kept) to the smallest size that still covers `width` × `height`; -1 (or
// 0): the picture's own size. `scale` receives the factor applied.
struct DecodeSize {
  int width = -1;
  int height = -1;
  double* scale = nullptr;
};

// Decodes an encoded picture (PNG, JPEG, ...); null when the bytes do not
// decode, with the reason in `reason` when given. A picture shown smaller
// than it is is decoded at the size it is shown at (`size`), so its full
// size is never kept in memory.
Glib::RefPtr<Gdk::Pixbuf> decodePicture(const std::vector<std::uint8_t>& bytes,
                                        std::string* reason = nullptr, DecodeSize size = {});

// Draws `picture` scaled to cover `width` × `height`, centred and clipped.
void drawCover(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Gdk::Pixbuf>& picture,
               double width, double height);

class NetworkImage : public Gtk::Stack {
 public:
  // Sends the request and reports its progress; the reply's body is the
  // encoded picture.
  using Fetch = std::function<async::Task<http::Response>(http::Progress)>;

  NetworkImage(std::string url, http::Sessions& sessions, NetworkImageOptions options = {});
  NetworkImage(Fetch fetch, NetworkImageOptions options);
  ~NetworkImage() override;

  bool isLoaded() const { return static_cast<bool>(pixbuf_); }
  // The placeholder while it is shown; null once the picture is.
  Gtk::Widget* placeholder() const { return isLoaded() ? nullptr : options_.placeholder; }
  Glib::RefPtr<Gdk::Pixbuf> pixbuf() const { return pixbuf_; }
  std::uint64_t loadedBytes() const { return loaded_; }
  std::optional<std::uint64_t> expectedBytes() const { return total_; }

 private:
  class Picture : public Gtk::DrawingArea {
   public:
    Picture(NetworkImage& owner) : owner_(owner) {}

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

   private:
    NetworkImage& owner_;
  };

  void start(Fetch fetch);
  // Fetches and decodes the picture; reports to the view while `alive`
  // holds.
  static async::Task<void> load(Fetch fetch, std::weak_ptr<NetworkImage*> alive);
  void onProgress(std::int64_t received, std::int64_t total);
  // What the picture is decoded at: the view's size, when it has one.
  DecodeSize decodeSize(double* scale) const;
  // `scale`: the factor the picture was scaled by while it was decoded.
  void onFinished(Glib::RefPtr<Gdk::Pixbuf> pixbuf, double scale, const std::string& error);
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;

  NetworkImageOptions options_;
  Picture picture_;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
  std::uint64_t loaded_ = 0;
  std::optional<std::uint64_t> total_;
  GObjectPtr<GCancellable> cancel_;
  std::shared_ptr<NetworkImage*> alive_;
};

}  // namespace pennalo::toolkit
