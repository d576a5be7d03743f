#include "toolkit/root_view.h"

#include <gtkmm/window.h>

#include <clocale>
#include <cstdlib>
#include <stdexcept>

#include "toolkit/error_boundary.h"
#include "toolkit/focus.h"
#include "toolkit/shortcuts.h"

namespace pennalo::toolkit {

namespace {

RootView* current = nullptr;
std::filesystem::path assets;

}  // namespace

RootView::RootView(async::HolderRegistry& holders, RouteFactory onGenerateRoute,
                   RootViewConfig config, const Services* services)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      holders_(holders),
      services_(services),
      config_(std::move(config)),
      navigator_(std::move(onGenerateRoute)) {
  if (current) throw std::logic_error("a root view exists already");
  installErrorBoundary();
  useGermanLocale();
  current = this;
  get_style_context()->add_class("pennalo-root");
  pack_start(navigator_, Gtk::PACK_EXPAND_WIDGET);
  navigator_.show();
  navigator_.start(config_.initialRoute);
}

RootView::~RootView() {
  backKey_.disconnect();
  backButton_.disconnect();
  focusVisible_.disconnect();
  shortcuts_.disconnect();
  if (current == this) current = nullptr;
}

void RootView::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Box::on_hierarchy_changed(previousToplevel);
  backKey_.disconnect();
  backButton_.disconnect();
  focusVisible_.disconnect();
  shortcuts_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window == nullptr) return;
  focusVisible_ = keepFocusVisible(*window);
  // The app's title is "Pennalo" whatever the system language.
  window->set_title(config_.title);
  // The app's shortcuts (toolkit/shortcuts.h), before the focused control.
  shortcuts_ = installShortcuts(*window, navigator_);
  // The back action, after every focused control had its chance.
  backKey_ = window->signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        bool escape = event->keyval == GDK_KEY_Escape;
        bool altLeft = event->keyval == GDK_KEY_Left && (event->state & GDK_MOD1_MASK) != 0;
        bool backKey = event->keyval == GDK_KEY_Back;
        if (!escape && !altLeft && !backKey) return false;
        return popBack();
      },
      true);
  backButton_ = window->signal_button_press_event().connect(
      [this](GdkEventButton* event) {
        if (event->type != GDK_BUTTON_PRESS || event->button != 8) return false;
        return popBack();
      },
      true);
}

bool RootView::popBack() {
  bool popped = false;
  guard([&] { popped = navigator_.handleBackAction(); });
  return popped;
}

RootView& rootView() {
  if (!current) throw std::logic_error("no root view");
  return *current;
}

bool hasRootView() { return current != nullptr; }

void useGermanLocale() {
  // gettext consults LANGUAGE for every message catalogue (GTK's among
  // them) unless the message locale is plain "C". Numbers stay in the C
  // locale so formatted values keep their decimal point.
  setenv("LANGUAGE", "de", 1);
  if (!std::setlocale(LC_MESSAGES, "de_DE.UTF-8")) std::setlocale(LC_MESSAGES, "C.UTF-8");
}

void setAssetsPath(std::filesystem::path path) { assets = std::move(path); }

const std::filesystem::path& assetsPath() { return assets; }

}  // namespace pennalo::toolkit
