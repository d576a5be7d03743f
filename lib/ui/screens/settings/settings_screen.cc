/*
 * Builds the settings page: a title bar over a scrolled body, limited to 600 wide, that a
 * StateView rebuilds from SettingsCubit. build returns a spinner until settings are loaded, then a
 * row whose checkbox mirrors checkVertretungsplan. Toggling the checkbox calls onToggled. That
 * records whether the checkbox had focus and starts the cubit write. The write's states rebuild
 * the row, and the refocus_ flag lets the new checkbox take the focus back.
 */
#include "ui/screens/settings/settings_screen.h"

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include "async/task.h"
#include "toolkit/app_bar.h"
#include "toolkit/controls.h"
#include "toolkit/error_boundary.h"
#include "toolkit/max_size_container.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"

namespace pennalo {

namespace {

constexpr int kMaxWidth = 600;
constexpr int kIconSize = 28;

Gtk::Label* rowText(const std::string& text, const char* style) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(style);
  label->set_xalign(0);
  label->set_line_wrap(true);
  return label;
}

}  // namespace

SettingsScreen::SettingsScreen(SettingsCubit& settingsCubit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), settingsCubit_(settingsCubit) {
  pack_start(*Gtk::make_managed<toolkit::AppBar>("Einstellungen"), Gtk::PACK_SHRINK);

  body_ = Gtk::make_managed<toolkit::StateView<SettingsState>>(
      settingsCubit_, [this](const SettingsCubit::StatePtr& state) { return build(state); });
  body_->set_valign(Gtk::ALIGN_START);
  // Scrolls vertically only; the width is bounded by the MaxSizeContainer instead.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*Gtk::make_managed<toolkit::MaxSizeContainer>(kMaxWidth, body_));
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

Gtk::Widget* SettingsScreen::build(const SettingsCubit::StatePtr& state) {
  // Cleared on every rebuild, so a toggle arriving while the spinner is shown sees no checkbox.
  checkbox_ = nullptr;
  if (!state->is<SettingsSettingsLoaded>()) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(32, 32);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_margin_top(24);
    spinner->start();
    toolkit::setAccessibleName(*spinner, "Einstellungen werden geladen");
    return spinner;
  }
  const SettingsModel& settings = state->as<SettingsSettingsLoaded>().settings;

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  row->get_style_context()->add_class("settings-row");
  row->set_margin_start(16);
  row->set_margin_end(16);
  row->set_margin_top(12);
  row->set_margin_bottom(12);

  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_INVALID);
  icon->set_pixel_size(kIconSize);
  icon->get_style_context()->add_class("text-white");
  icon->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*icon, Gtk::PACK_SHRINK);

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  texts->pack_start(*rowText("Vertretungsplanprüfung", "label-large"), Gtk::PACK_SHRINK);
  texts->pack_start(*rowText("Vertretungsplanprüfung im Hintergrund", "label-small"),
                    Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);

  checkbox_ = Gtk::make_managed<Gtk::CheckButton>();
  // Set before the toggled handler is connected, so initialising the box from the stored value
  // does not trigger a write.
  checkbox_->set_active(settings.checkVertretungsplan);
  checkbox_->set_valign(Gtk::ALIGN_CENTER);
  toolkit::setAccessibleName(*checkbox_, "Vertretungsplanprüfung im Hintergrund");
  // Wrapped in toolkit::guarded so onToggled runs through the error boundary.
  checkbox_->signal_toggled().connect(toolkit::guarded([this] { onToggled(); }));
  row->pack_start(*checkbox_, Gtk::PACK_SHRINK);

  // refocus_ is consumed here, so only the first checkbox built after a focused toggle takes the
  // focus.
  if (refocus_) {
    refocus_ = false;
    Gtk::CheckButton* box = checkbox_;
    // After the content is in the window; the view may be gone by then.
    Glib::signal_idle().connect_once(sigc::track_obj([box] { box->grab_focus(); }, *box));
  }
  return row;
}

void SettingsScreen::onToggled() {
  // Focus is read before the write starts, because the write's states replace this checkbox with a
  // new one.
  refocus_ = checkbox_ != nullptr && checkbox_->is_focus();
  // With no checkbox, false is written.
  bool value = checkbox_ != nullptr && checkbox_->get_active();
  async::startWithoutWaiting(settingsCubit_.setCheckVertretungsplan(value));
}

toolkit::Page makeSettingsScreen() {
  // The cubit is read from the root view; the screen keeps only a reference to it.
  return toolkit::makePage<SettingsScreen>(toolkit::read<SettingsCubit>());
}

}  // namespace pennalo
