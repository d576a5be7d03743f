/*
 * Builds a page's top bar as a vertical box. A 56-pixel-high horizontal row holds the back button,
 * title and actions, and an optional widget is packed below it. Everything is packed in the
 * constructor; afterwards only the title label and the back-button flag are exposed.
 */
#include "toolkit/app_bar.h"

#include "toolkit/controls.h"
#include "toolkit/root_view.h"

namespace pennalo::toolkit {

AppBar::AppBar(const std::string& title, AppBarOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), row_(Gtk::ORIENTATION_HORIZONTAL, 4), title_(title) {
  get_style_context()->add_class("app-bar");
  row_.set_size_request(-1, 56);
  row_.set_margin_start(8);
  row_.set_margin_end(8);
  pack_start(row_, Gtk::PACK_SHRINK);

  switch (options.back) {
    case AppBarOptions::Back::always:
      hasBack_ = true;
      break;
    case AppBarOptions::Back::never:
      hasBack_ = false;
      break;
    case AppBarOptions::Back::automatic:
      // In automatic mode a back button appears only when a root view exists and the navigator's
      // buildingIndex is above 0.
      hasBack_ = hasRootView() && navigator().buildingIndex() > 0;
      break;
  }
  if (hasBack_) {
    row_.pack_start(*iconButton("go-previous-symbolic", "Zurück", [] { navigator().pop(); }),
                    Gtk::PACK_SHRINK);
  }

  title_.get_style_context()->add_class("app-bar-title");
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  if (options.centerTitle) {
    row_.set_center_widget(title_);
  } else {
    title_.set_xalign(0);
    // A start-aligned title sits 4 pixels after a back button, or 8 from the row's edge without
    // one.
    title_.set_margin_start(hasBack_ ? 4 : 8);
    row_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  }
  // pack_end puts the first widget packed at the far end, so walking the actions in reverse keeps
  // them in their given order from start to end.
  for (auto it = options.actions.rbegin(); it != options.actions.rend(); ++it)
    row_.pack_end(**it, Gtk::PACK_SHRINK);
  if (options.bottom) pack_start(*options.bottom, Gtk::PACK_SHRINK);
}

}  // namespace pennalo::toolkit
