/*
 * Builds the "Über" screen: a vertical box with a title bar, a body that holds exactly one page at
 * a time, and a bottom bar of radio-button tabs. Each tab toggle leads to _onItemTapped, which
 * records the index, marks the tab and swaps the body's page for a freshly built one from _app,
 * _kontakt or _rechtliches. The accessor fields (cards_, typing_, the two links) point into the
 * current page, so they are reset on every swap and refilled only by the builder that owns them.
 * The constructor builds the tabs first and then shows the starting page with the same call a tap
 * would make.
 */
#include "ui/screens/ueber/ueber_screen.h"

#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <utility>

#include "async/task.h"
#include "constants/build_config.h"
#include "platform/urls/url_launcher.h"
#include "toolkit/app_bar.h"
#include "toolkit/controls.h"
#include "toolkit/error_boundary.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"
#include "ui/screens/login/login_screen.h"
#include "ui/widgets/typing_text_widget.h"

namespace pennalo {

namespace {

constexpr double kPageWidthFactor = 0.9;
constexpr int kIconSize = 24;

// Uses the root view's width once it has been laid out; before allocation GTK reports 1 or less,
// and without a root view there is nothing to measure, so 450 is used instead.
int screenWidth() {
  if (toolkit::hasRootView() && toolkit::rootView().get_allocated_width() > 1)
    return toolkit::rootView().get_allocated_width();
  return 450;
}

// Wrapping by word and falling back to characters keeps long unbroken text, such as an address,
// inside the page's width; left alignment keeps wrapped lines flush.
Gtk::Label* line(const std::string& text, std::initializer_list<const char*> classes) {
  Gtk::Label* label = toolkit::label(text, classes);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_xalign(0);
  return label;
}

}  // namespace

// A function-local static builds the list once on first use, so every call returns the same vector
// and the tab indices stay stable.
const std::vector<UeberScreen::Item>& UeberScreen::items() {
  static const std::vector<Item> items = {
      {"App", "go-home-symbolic"},
      {"Kontakt", "mail-unread-symbolic"},
      {"Rechtliches", "security-high-symbolic"},
  };
  return items;
}

// Rebuilt on each call, so the cards on the "App" page are made from a fresh list whenever that
// page is shown. Only the oldest card turns typing off, so its platform strings are shown as fixed
// lines.
std::vector<UeberScreen::VersionCard> UeberScreen::versionCards() {
  const std::vector<std::string> all = {"Android", "iOS", "Web", "Windows", "Linux", "MacOS"};
  return {
      {"Pennalo 4.0.0",
       {"Android", "iOS", "Web"},
       true,
       "Veröffentlichung: 11. August 2023",
       "",
       build_config::kVersion4Tools,
       "Aktiv in Entwicklung"},
      {"Pennalo 3.0.0", all, true, "Veröffentlichung: 24. April 2022", "",
       build_config::kVersion3Tools, "Entwicklung dauerte ca. 4 Monate"},
      {"Pennalo 2.0.0", all, true, "Veröffentlichung: 18. Juni 2021", "",
       build_config::kVersion2Tools, "Entwicklung dauerte ca. 8 Monate."},
      {"Pennalo 1.0.0",
       {"Für Android"},
       false,
       "Veröffentlichung: 28. Oktober 2020 auf Google Play",
       "Nur für die damalige 10c",
       build_config::kVersion1Tools,
       "Entwicklung dauerte ca. 4 Monate"},
  };
}

// Both addresses come from the login screen, so the two screens always open the same documents.
std::string UeberScreen::privacyUrl() { return LoginScreen::privacyUrl(); }
std::string UeberScreen::termsUrl() { return LoginScreen::termsUrl(); }

UeberScreen::UeberScreen(MoodlePicture::Fetch fetchContactPicture, const Clock& clock)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      fetchContactPicture_(std::move(fetchContactPicture)),
      clock_(clock),
      screenWidth_(screenWidth()),
      body_(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("ueber-screen");
  pack_start(*Gtk::make_managed<toolkit::AppBar>("Über"), Gtk::PACK_SHRINK);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);

  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  bar->get_style_context()->add_class("bottom-navigation");
  bar->set_homogeneous(true);
  // All tabs share one group, so activating one deactivates the others and toggled fires on both
  // of them.
  Gtk::RadioButton::Group group;
  for (int i = 0; i < int(items().size()); ++i) {
    const Item& item = items()[std::size_t(i)];
    auto* tab = Gtk::make_managed<Gtk::RadioButton>(group);
    tab->set_mode(false);  // drawn as a navigation entry, not as a radio indicator
    tab->set_relief(Gtk::RELIEF_NONE);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(item.iconName, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    icon->set_pixel_size(kIconSize);
    content->pack_start(*icon, Gtk::PACK_SHRINK);
    content->pack_start(*toolkit::label(item.label, {"label-small"}), Gtk::PACK_SHRINK);
    tab->add(*content);
    // The active state is set before the toggled handler is connected, so building the bar does
    // not trigger a page build.
    tab->set_active(i == _selectedIndex);
    toolkit::setAccessibleName(*tab, item.label);
    if (auto accessible = tab->get_accessible()) accessible->set_role(Atk::ROLE_PAGE_TAB);
    tab->signal_toggled().connect(toolkit::guarded([this, tab, i] {
      // Only the tab that becomes active reacts, which skips the toggle fired on the tab being
      // deactivated. selecting_ stops the call that _onItemTapped itself makes to set_active from
      // starting it again.
      if (tab->get_active() && !selecting_) _onItemTapped(i);
    }));
    bar->pack_start(*tab, Gtk::PACK_EXPAND_WIDGET);
    tabs_.push_back(tab);
  }
  pack_start(*bar, Gtk::PACK_SHRINK);

  // Builds the first page through the same path as a tap, so the initial page, the checked tab and
  // the accessible name match the layout after any later tap.
  _onItemTapped(_selectedIndex);
  show_all_children();
}

void UeberScreen::_onItemTapped(int index) {
  // Out-of-range indices are ignored and leave the current page and selection unchanged.
  if (index < 0 || index >= int(items().size())) return;
  _selectedIndex = index;
  // Marks the tab from code; the guard keeps the resulting toggled signal from re-entering this
  // method.
  selecting_ = true;
  tabs_[std::size_t(index)]->set_active(true);
  selecting_ = false;

  // The old page is managed: leaving the body destroys it (and stops its
  // animations).
  if (page_) body_.remove(*page_);
  // These pointers refer to widgets of the page just removed, so they are cleared before the new
  // page repopulates whichever of them it owns.
  cards_.clear();
  typing_.clear();
  privacyLink_ = termsLink_ = nullptr;
  switch (index) {
    case kKontakt:
      page_ = _kontakt();
      break;
    case kRechtliches:
      page_ = _rechtliches();
      break;
    // kApp and any other in-range index build the "App" page.
    default:
      page_ = _app();
  }
  // The page takes its tab's label as accessible name, so a screen reader announces which tab's
  // content it is in.
  toolkit::setAccessibleName(*page_, items()[std::size_t(index)].label);
  body_.pack_start(*page_, Gtk::PACK_EXPAND_WIDGET);
  page_->show_all();
}

// Every tab page shares this layout: 6 px between rows, no side margin of its own, and a width of
// 0.9 times the available width set through the width factor.
toolkit::FormPage* UeberScreen::newPage() {
  toolkit::FormPageLayout layout;
  layout.spacing = 6;
  layout.horizontalMargin = 0;
  auto* page = Gtk::make_managed<toolkit::FormPage>(layout);
  page->setWidthFactor(kPageWidthFactor);
  return page;
}

Gtk::Widget* UeberScreen::_app() {
  toolkit::FormPage* page = newPage();
  Gtk::Box& column = page->column();
  column.pack_start(*line("Pennalo", {"ueber-title", "font-inter-bold"}), Gtk::PACK_SHRINK);
  column.pack_start(*line("Version 4.0.8", {"label-medium"}), Gtk::PACK_SHRINK);
  column.pack_start(*line("Build 30.09.2023 20:15", {"label-medium"}), Gtk::PACK_SHRINK);
  column.pack_start(*line("Entwickelt von quendrel", {"label-medium"}), Gtk::PACK_SHRINK);
  column.pack_start(*line(std::string("aka ") + build_config::kDeveloperName, {"label-medium"}),
                    Gtk::PACK_SHRINK);
  // Only the first, newest card is highlighted, and it gets 18 px of space above instead of 8 to
  // set the history apart from the header lines.
  bool first = true;
  for (const VersionCard& version : versionCards()) {
    Gtk::Widget* view = card(version, first);
    view->set_margin_top(first ? 18 : 8);
    column.pack_start(*view, Gtk::PACK_SHRINK);
    cards_.push_back(view);
    first = false;
  }
  return page;
}

Gtk::Widget* UeberScreen::card(const VersionCard& version, bool highlighted) {
  auto* frame = Gtk::make_managed<Gtk::EventBox>();
  frame->get_style_context()->add_class(highlighted ? "version-card-highlighted" : "version-card");
  // Focusable so that Tab scrolls through the history; it reads as one text.
  frame->set_can_focus(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->set_margin_start(16);
  column->set_margin_end(16);
  column->set_margin_top(14);
  column->set_margin_bottom(14);
  // One tone class for every line of the card: white text on the highlighted card, grey on the
  // others.
  const char* tone = highlighted ? "text-white" : "text-grey";

  column->pack_start(*line(version.title, {"version-card-title", "font-inter-bold", tone}),
                     Gtk::PACK_SHRINK);
  std::string platforms;
  // Typed cards show "Für " followed by the animated text, while the spoken text gets the whole
  // list at once. For example, platforms {"Android", "iOS"} gives "Für Android, iOS".
  if (version.typedPlatforms) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    row->pack_start(*toolkit::label("Für ", {"label-medium", tone}), Gtk::PACK_SHRINK);
    auto* typing = Gtk::make_managed<TypingTextWidget>(version.platforms, clock_);
    typing->get_style_context()->add_class("label-medium");
    typing->get_style_context()->add_class(tone);
    row->pack_start(*typing, Gtk::PACK_EXPAND_WIDGET);
    column->pack_start(*row, Gtk::PACK_SHRINK);
    typing_.push_back(typing);
    for (const auto& name : version.platforms) platforms += (platforms.empty() ? "" : ", ") + name;
    platforms = "Für " + platforms;
  } else {
    // Fixed cards show each string as its own line, and the strings are joined into the spoken
    // text with no separator.
    for (const auto& fixed : version.platforms) {
      column->pack_start(*line(fixed, {"label-medium", tone}), Gtk::PACK_SHRINK);
      platforms += fixed;
    }
  }
  // The card reads as a single sentence sequence, so a screen reader does not have to step through
  // each label. The extra line is added only when it is non-empty, matching the visible lines.
  std::string spoken = version.title + ". " + platforms + ". " + version.release + ".";
  column->pack_start(*line(version.release, {"label-medium", tone}), Gtk::PACK_SHRINK);
  if (!version.extra.empty()) {
    column->pack_start(*line(version.extra, {"label-medium", tone}), Gtk::PACK_SHRINK);
    spoken += " " + version.extra + ".";
  }
  column->pack_start(*line(version.tools, {"label-medium", tone}), Gtk::PACK_SHRINK);
  column->pack_start(*line(version.closing, {"label-medium", tone}), Gtk::PACK_SHRINK);
  spoken += " " + version.tools + ". " + version.closing;
  frame->add(*column);
  toolkit::setAccessibleName(*frame, spoken);
  if (auto accessible = frame->get_accessible()) accessible->set_role(Atk::ROLE_SECTION);
  return frame;
}

Gtk::Widget* UeberScreen::_kontakt() {
  toolkit::FormPage* page = newPage();
  auto* frame = Gtk::make_managed<Gtk::EventBox>();
  frame->get_style_context()->add_class("card");
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_start(16);
  column->set_margin_end(16);
  column->set_margin_top(16);
  column->set_margin_bottom(16);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 20);
  // The picture is a square one fifth of the width measured at construction; with the 450 fallback
  // that is 90 by 90. It does not follow later resizes.
  const int side = screenWidth_ / 5;
  auto* picture = Gtk::make_managed<MoodlePicture>(fetchContactPicture_, side, side, 0);
  picture->get_style_context()->add_class("radius-12");
  picture->set_valign(Gtk::ALIGN_CENTER);
  toolkit::setAccessibleName(*picture, "Bild von " + std::string(build_config::kDeveloperName));
  if (auto accessible = picture->get_accessible()) accessible->set_role(Atk::ROLE_IMAGE);
  row->pack_start(*picture, Gtk::PACK_SHRINK);
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  names->set_valign(Gtk::ALIGN_CENTER);
  names->pack_start(*line(build_config::kDeveloperName, {"label-large", "font-inter-bold"}),
                    Gtk::PACK_SHRINK);
  names->pack_start(*line(build_config::kDeveloperEmail, {"label-medium"}), Gtk::PACK_SHRINK);
  row->pack_start(*names, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*row, Gtk::PACK_SHRINK);

  auto* chat = line(build_config::kDeveloperChat, {"label-medium"});
  chat->set_margin_top(10);
  column->pack_start(*chat, Gtk::PACK_SHRINK);
  column->pack_start(*line(build_config::kSiteUrl, {"label-medium"}), Gtk::PACK_SHRINK);
  frame->add(*column);
  page->column().pack_start(*frame, Gtk::PACK_SHRINK);
  return page;
}

Gtk::Widget* UeberScreen::_rechtliches() {
  toolkit::FormPage* page = newPage();
  page->column().set_spacing(20);
  // Opened without waiting; the outcome is not looked at and the tab stays.
  privacyLink_ = toolkit::linkButton("Datenschutzerklärung", [] {
    async::startWithoutWaiting(
        platform::openUrlUnchecked(toolkit::service<platform::UrlLauncher>(), privacyUrl()));
  });
  termsLink_ = toolkit::linkButton("Nutzungsbedingungen", [] {
    async::startWithoutWaiting(
        platform::openUrlUnchecked(toolkit::service<platform::UrlLauncher>(), termsUrl()));
  });
  for (Gtk::Button* link : {privacyLink_, termsLink_}) {
    link->set_halign(Gtk::ALIGN_CENTER);
    page->column().pack_start(*link, Gtk::PACK_SHRINK);
  }
  return page;
}

// The clock is left at its default, so the page built for the route animates on the system clock.
toolkit::Page makeUeberScreen(MoodlePicture::Fetch fetchContactPicture) {
  return toolkit::makePage<UeberScreen>(std::move(fetchContactPicture));
}

}  // namespace pennalo
