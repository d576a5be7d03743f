// startup_frames: how soon a program's window is mapped and shows content.
//
//   startup_frames PROGRAM [ARGS...]
//
// Watches the X display ($DISPLAY; run it under Xvfb without a window
// manager) for top-level windows, starts PROGRAM, and prints one line
//   mapped_ms content_ms
// measured from just before the exec: when its first top-level window was
// mapped, and when a frame first drew something other than one flat colour
// into it (an empty or only cleared window is no content). Each frame is seen
// through the Damage extension, then the window's pixels are read. Ends the
// program with SIGTERM afterwards. Exits 1 when nothing was seen in 30 s.
// STARTUP_FRAMES_SHOT=FILE.ppm keeps that first frame with content.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Writes `image` as a binary PPM (for a look at the frame that counted).
void savePpm(XImage* image, const char* path) {
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return;
  std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      unsigned char rgb[3] = {static_cast<unsigned char>((p & image->red_mask) >> 16),
                              static_cast<unsigned char>((p & image->green_mask) >> 8),
                              static_cast<unsigned char>(p & image->blue_mask)};
      std::fwrite(rgb, 1, 3, out);
    }
  std::fclose(out);
}

// Whether the window holds more than one colour. With $STARTUP_FRAMES_SHOT
// set, the first frame with content is saved there.
bool hasContent(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
    return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  unsigned long first = XGetPixel(image, 0, 0);
  bool content = false;
  for (int y = 0; y < image->height && !content; y += 2)
    for (int x = 0; x < image->width; x += 2)
      if (XGetPixel(image, x, y) != first) {
        content = true;
        break;
      }
  if (const char* shot = std::getenv("STARTUP_FRAMES_SHOT"); content && shot != nullptr)
    savePpm(image, shot);
  XDestroyImage(image);
  return content;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }  // windows may vanish while we look

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_frames PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "startup_frames: no X display\n");
    return 2;
  }
  XSetErrorHandler(ignoreErrors);
  int damageEvent = 0;
  int damageError = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
    std::fprintf(stderr, "startup_frames: the X server has no Damage extension\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  auto start = Clock::now();
  pid_t child = -1;
  if (posix_spawn(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
    std::fprintf(stderr, "startup_frames: cannot start %s\n", argv[1]);
    return 2;
  }

  std::map<Window, Damage> damages;
  Window target = 0;
  double mapped = -1;
  double content = -1;
  int fd = ConnectionNumber(display);
  while (content < 0 && msSince(start) < 30000) {
    while (XPending(display) > 0 && content < 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == CreateNotify && event.xcreatewindow.parent == root &&
          !event.xcreatewindow.override_redirect) {
        Window w = event.xcreatewindow.window;
        damages[w] = XDamageCreate(display, w, XDamageReportNonEmpty);
      } else if (event.type == MapNotify && event.xmap.event == root && target == 0 &&
                 !event.xmap.override_redirect && damages.count(event.xmap.window) != 0) {
        target = event.xmap.window;
        mapped = msSince(start);
        if (hasContent(display, target)) content = mapped;
      } else if (event.type == damageEvent + XDamageNotify) {
        auto* notify = reinterpret_cast<XDamageNotifyEvent*>(&event);
        XDamageSubtract(display, notify->damage, None, None);
        if (target != 0 && notify->drawable == target && hasContent(display, target))
          content = msSince(start);
      }
    }
    if (content >= 0) break;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval timeout{0, 20000};
    select(fd + 1, &readable, nullptr, nullptr, &timeout);
  }
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  XCloseDisplay(display);
  if (content < 0) {
    std::fprintf(stderr, "startup_frames: no content frame within 30 s\n");
    return 1;
  }
  std::printf("%.1f %.1f\n", mapped, content);
  return 0;
}
