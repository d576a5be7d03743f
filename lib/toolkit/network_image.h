// NetworkImage: a picture fetched with a plain GET and shown scaled to the
// view's width (centred vertically and clipped), optionally blurred.
//
// While the picture loads, `placeholder` is shown and `onProgress` is told
// the bytes loaded so far and the expected total (none when the reply has
// no Content-Length). A failed fetch (transport error, a status other than
// 200, undecodable data) shows `placeholder` for good and calls `onError`.
//
// The fetch goes through the app's sessions (platform/http), which choose
// the session and its trust by the address: pictures on the Pennalo server
// go through its pinned session. No token or default header is sent.
// Destroying the view cancels the fetch.
#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/stack.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

class NetworkImage : public Gtk::Stack {
 public:
  NetworkImage(std::string url, http::Sessions& sessions, NetworkImageOptions options = {});
  ~NetworkImage() override;

  bool isLoaded() const { return static_cast<bool>(pixbuf_); }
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

  // Fetches and decodes the picture; reports to the view while `alive`
  // holds.
  static async::Task<void> load(http::Session& session, std::string url,
                                GObjectPtr<GCancellable> cancel,
                                std::weak_ptr<NetworkImage*> alive);
  void onProgress(std::int64_t received, std::int64_t total);
  void onFinished(Glib::RefPtr<Gdk::Pixbuf> pixbuf, const std::string& error);
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;

  std::string url_;
  NetworkImageOptions options_;
  Picture picture_;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
  std::uint64_t loaded_ = 0;
  std::optional<std::uint64_t> total_;
  GObjectPtr<GCancellable> cancel_;
  std::shared_ptr<NetworkImage*> alive_;
};

}  // namespace pennalo::toolkit
