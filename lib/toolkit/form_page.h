// FormPage: the page layout of the forms and short pages (sign-in, Untis,
// intro, migration, adding an account, the Moodle credentials). Its content
// is one vertical column, centred horizontally and — unless the page puts it
// at the top (FormPageAlign::top) — vertically, at most `maxWidth` wide, with
// margins around it; it scrolls vertically when it is taller than the page.
//
// The page scrolls to the control that takes the keyboard focus.
//
// Screens either derive from FormPage (the page is the scrolled window) or
// hold one below their own app bar. Children go into column().
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <optional>

namespace pennalo::toolkit {

class MaxSizeContainer;

// Where a column shorter than the page stands.
enum class FormPageAlign { centre, top };

struct FormPageLayout {
  std::optional<int> maxWidth;  // none: as wide as the page
  int spacing = 12;             // between the column's children
  int horizontalMargin = 24;    // left and right of the column
  int verticalMargin = 16;      // above and below the column
};

class FormPage : public Gtk::ScrolledWindow {
 public:
  explicit FormPage(FormPageLayout layout, FormPageAlign align = FormPageAlign::centre);

  Gtk::Box& column() { return column_; }
  // The share of the page's width the column takes at most (none: all).
  void setWidthFactor(std::optional<double> factor);

 private:
  Gtk::Box column_;
  MaxSizeContainer* centre_;
};

}  // namespace pennalo::toolkit
