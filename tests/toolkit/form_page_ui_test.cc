// FormPage in a real window under Xvfb: a column shorter than the page
// stands in the middle, or at the top for a page that asks for it; either
// way it is centred across, at most its width, and a column taller than the
// page scrolls.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>

#include "gtk_setup.h"
#include "isolated_environment.h"
#include "toolkit/form_page.h"

namespace pennalo::toolkit {
namespace {

using pennalo::testing::runLoopUntil;

class FormPageUiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pennalo::testing::startGtkForUiTests(); }
};

TEST_F(FormPageUiTest, TheColumnStandsInTheMiddleOrAtTheTop) {
  constexpr int kWindowHeight = 720, kMargin = 16;
  struct Row {
    const char* name;
    FormPageAlign align;
    int contentHeight;
    bool scrolls;
  } rows[] = {
      {"short, centred", FormPageAlign::centre, 200, false},
      {"short, at the top", FormPageAlign::top, 200, false},
      {"tall, centred", FormPageAlign::centre, 1500, true},
      {"tall, at the top", FormPageAlign::top, 1500, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Gtk::Window window;
    window.set_default_size(450, kWindowHeight);
    FormPage page(
        {.maxWidth = 300, .spacing = 12, .horizontalMargin = 24, .verticalMargin = kMargin},
        row.align);
    Gtk::Box content;
    content.set_size_request(-1, row.contentHeight);
    page.column().pack_start(content, Gtk::PACK_SHRINK);
    window.add(page);
    window.show_all();
    runLoopUntil([&] {
      return window.get_mapped() && page.get_allocated_height() == kWindowHeight &&
             page.column().get_allocated_height() == row.contentHeight;
    });

    int x = 0, y = 0;
    ASSERT_TRUE(page.column().translate_coordinates(page, 0, 0, x, y));
    // The margins lie inside the greatest width.
    EXPECT_EQ(page.column().get_allocated_width(), 300 - 2 * 24);
    EXPECT_EQ(x, (450 - 300) / 2 + 24);
    if (row.scrolls || row.align == FormPageAlign::top) {
      EXPECT_EQ(y, kMargin);
    } else {
      EXPECT_EQ(y, (kWindowHeight - row.contentHeight) / 2);
    }
    auto adjustment = page.get_vadjustment();
    EXPECT_EQ(adjustment->get_upper() > adjustment->get_page_size(), row.scrolls);
    window.remove();
  }
}

}  // namespace
}  // namespace pennalo::toolkit
