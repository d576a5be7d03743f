// Waiting for a window to be quiet: the app has nothing left to do (see
// quiet.h) and no animation is under way in the window, so what the screens
// were told has reached them and the window has laid itself out.
#pragma once

#include <gtkmm/widget.h>

#include <chrono>
#include <source_location>
#include <string>

#include "quiet.h"

namespace pennalo::testing {

// The first animation under way at or below `root` (a stack's transition, a
// revealer opening or closing, an animated size), or "" for none.
std::string animationUnderWay(Gtk::Widget& root);

// Runs the loop until the app is quiet and nothing below `root` animates,
// and the window has laid out and painted a frame since; fails the test at
// the caller's line after `timeout`, naming what was busy.
bool waitUntilQuiet(Gtk::Widget& root, std::chrono::milliseconds timeout = std::chrono::seconds(15),
                    std::source_location where = std::source_location::current());

// The same, but with work off the loop still under way (a request the
// server never answers, the operation awaiting it): for a test that looks at
// the app while it waits.
bool waitUntilIdle(Gtk::Widget& root, std::chrono::milliseconds timeout = std::chrono::seconds(15),
                   std::source_location where = std::source_location::current());

// Has the toplevel of `widget` lay out and paint one more frame and waits
// until it has reached the X server, so that a screenshot shows what the
// widgets show (nothing to wait for while the window is not shown).
bool waitForNextFrame(Gtk::Widget& widget,
                      std::source_location where = std::source_location::current());

}  // namespace pennalo::testing
