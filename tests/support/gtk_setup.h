// Starting GTK and gtkmm in a UI test binary, once, from a fixture's
// SetUpTestSuite. Without a display the test fails at once instead of
// aborting inside GTK.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

namespace pennalo::testing {

inline void startGtkForUiTests() {
  ASSERT_NE(g_getenv("DISPLAY"), nullptr) << "UI tests run under xvfb-run";
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();
}

}  // namespace pennalo::testing
