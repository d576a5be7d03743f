// NetworkImage: a picture fetched with a plain GET and shown scaled to the
// view's width (centred vertically and clipped), optionally blurred.
//
// While the picture loads, `placeholder` is shown and `onProgress` is told
// the bytes loaded so far and the expected total (none when the reply has
// no Content-Length). A failed fetch (transport error, a status other than
// 200, undecodable data) shows `placeholder` for good and calls `onError`.
//
// The session is the caller's: requests to the Pennalo server's host must
// go through the app's pinned session; other hosts may use any session. A
// null session makes the view use a plain session of its own. Destroying
// the view cancels the fetch.
#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/stack.h>
#include <libsoup/soup.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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
  NetworkImage(std::string url, SoupSession* session, NetworkImageOptions options = {});
  ~NetworkImage() override;

  bool isLoaded() const { return static_cast<bool>(pixbuf_); }
  Glib::RefPtr<Gdk::Pixbuf> pixbuf() const { return pixbuf_; }
  std::uint64_t loadedBytes() const { return loaded_; }
  std::optional<std::uint64_t> expectedBytes() const { return total_; }

 private:
  struct Fetch;
  class Picture : public Gtk::DrawingArea {
   public:
    Picture(NetworkImage& owner) : owner_(owner) {}

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

   private:
    NetworkImage& owner_;
  };

  void onChunk(std::uint64_t size);
  void onFinished(Glib::RefPtr<Gdk::Pixbuf> pixbuf, const std::string& error);
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;

  std::string url_;
  NetworkImageOptions options_;
  Picture picture_;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
  std::uint64_t loaded_ = 0;
  std::optional<std::uint64_t> total_;
  std::shared_ptr<Fetch> fetch_;
};

}  // namespace pennalo::toolkit
