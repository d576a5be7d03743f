// The one Gaussian blur of the app (separable, edges extended), for drawn
// surfaces and for pictures.
#pragma once

#include <gdkmm/pixbuf.h>

namespace pennalo::toolkit {

// Blurs 4-byte pixels (Cairo ARGB32, premultiplied, or pixbuf RGBA) in place
// with a Gaussian of `sigma` pixels in both directions. sigma <= 0 leaves
// the pixels as they are.
void gaussianBlur(unsigned char* data, int width, int height, int stride, double sigma);

// A blurred copy of `picture` (an alpha channel is added when it has none);
// for sigma <= 0.05 the picture itself.
Glib::RefPtr<Gdk::Pixbuf> blurred(const Glib::RefPtr<Gdk::Pixbuf>& picture, double sigma);

}  // namespace pennalo::toolkit
