/*
 * Builds the drawer column once, in the constructor: the mascot title row, then two collapsible
 * groups, then a list of single entries, each row a flat button. entryRow and groupRow create the
 * buttons and wire their clicks through toolkit::guarded. They record the buttons in rows_ (label
 * and button) and groups_ (title, header and revealer), which row and isExpanded later search.
 * Route entries decide at click time between pushing their route and showing the work-in-progress
 * dialog. Web entries work out their address when clicked and hand it to the URL launcher without
 * waiting.
 */
#include "ui/fragments/navbar_fragment.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <memory>
#include <utility>

#include "constants/build_config.h"
#include "data/router/route_names.h"
#include "platform/urls/url_launcher.h"
#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/error_boundary.h"
#include "toolkit/fixed_square.h"
#include "toolkit/root_view.h"
#include "toolkit/single_child_container.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo {

namespace {

constexpr int kMascotSize = 56;
constexpr int kIconSize = 24;
// The leading area of a row: the icon sits at its start and the label
// follows right after it, without a further gap.
constexpr int kLeadingWidth = 40;

// Strips every trailing slash, so a base ending in one or more slashes joins the appended path
// with exactly one.
std::string withoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

std::string NavbarFragment::intranetUrl() {
  // The result has exactly one slash between the configured base and the fixed path.
  return withoutTrailingSlash(build_config::kIntranetUrl) + "/linuxmuster-default/";
}

std::string NavbarFragment::websiteUrl() { return build_config::kSchoolWebsiteUrl; }

NavbarFragment::NavbarFragment() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  set_size_request(kWidth, -1);
  get_style_context()->add_class("navbar-fragment");

  auto* title = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  title->set_halign(Gtk::ALIGN_CENTER);
  // Stored in mascot_ so that mascot() can reach it for as long as the drawer exists.
  auto* mascot = mascot_ = Gtk::make_managed<PennaloIconWidget>(nullptr, false);
  // The mascot asks for 180 × 180; here it is held smaller.
  auto* mascotFrame =
      Gtk::make_managed<toolkit::FixedSquare<toolkit::SingleChildContainer>>(kMascotSize);
  mascotFrame->setChild(mascot);
  title->pack_start(*mascotFrame, Gtk::PACK_SHRINK);
  auto* name = toolkit::label("Pennalo", {"headline-large", "font-inter-bold"});
  title->pack_start(*name, Gtk::PACK_SHRINK);
  title->set_margin_top(12);
  title->set_margin_bottom(12);
  pack_start(*title, Gtk::PACK_SHRINK);

  // A route entry opens its screen once the app has one plugged in for it;
  // until then it shows the work-in-progress dialog, never a blank page.
  auto push = [](std::string route) {
    // Returns the click handler. canOpen is checked on each click rather than at construction, so
    // a screen plugged in later is picked up.
    return [route = std::move(route)] {
      toolkit::Navigator& navigator = toolkit::navigator();
      if (navigator.canOpen(route))
        navigator.push(route);
      else
        async::startWithoutWaiting(showWorkInProgressDialog());
    };
  };
  auto open = [](std::function<std::string()> url) {
    // The address is a function, so it is read anew at each click.
    return [url = std::move(url)] {
      // Started without waiting, so the click handler returns at once; a failure shows nothing.
      async::startWithoutWaiting(
          platform::openUrlUnchecked(toolkit::service<platform::UrlLauncher>(), url()));
    };
  };

  // Packed first, so the two groups sit above the single entries.
  pack_start(*groupRow("KoGy", {entryRow("Intranet", "window-new-symbolic", open(&intranetUrl)),
                                entryRow("Website", "web-browser-symbolic", open(&websiteUrl))}),
             Gtk::PACK_SHRINK);
  pack_start(*groupRow("Termine",
                       {entryRow("Termine", "x-office-calendar-symbolic", push(routes::kTermine)),
                        entryRow("Ferien", "weather-clear-symbolic", push(routes::kFerien)),
                        entryRow("Klassenarbeiten", "x-office-document-symbolic",
                                 push(routes::kKlassenarbeiten))}),
             Gtk::PACK_SHRINK);
  // Aufgis has no route, so it always shows the work-in-progress dialog.
  const std::vector<Gtk::Button*> entries = {
      entryRow("Moodle", "accessories-dictionary-symbolic", push(routes::kMoodleCourses)),
      entryRow("Aufgis", "text-x-generic-symbolic",
               [] { async::startWithoutWaiting(showWorkInProgressDialog()); }),
      entryRow("Vertretungsplan", "avatar-default-symbolic", push(routes::kVertretungsplan)),
      entryRow("Stundenplan", "view-list-symbolic", push(routes::kStundenplan)),
      entryRow("Account", "user-info-symbolic", push(routes::kAccount)),
      entryRow("Über", "help-about-symbolic", push(routes::kUeber)),
      entryRow("Einstellungen", "emblem-system-symbolic", push(routes::kEinstellungen)),
      entryRow("Entwicklungsstand", "applications-engineering-symbolic",
               push(routes::kEntwicklungsstand)),
  };
  // Packed in list order below the groups.
  for (Gtk::Button* entry : entries) pack_start(*entry, Gtk::PACK_SHRINK);
  // The revealers start closed, so the group lists stay hidden until their header is clicked.
  show_all_children();
}

NavbarFragment::~NavbarFragment() = default;

Gtk::Button* NavbarFragment::entryRow(const std::string& label, const std::string& iconName,
                                      std::function<void()> action) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("text-button");
  button->get_style_context()->add_class("navbar-row");
  // A click does not take keyboard focus away from the widget that had it.
  button->set_focus_on_click(false);

  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  content->set_margin_start(kIndent);
  // The icon sits in a leading area of fixed width, so the labels of all rows start at the same x.
  content->pack_start(*toolkit::leadingIcon(iconName, kIconSize, kLeadingWidth), Gtk::PACK_SHRINK);
  auto* text = toolkit::label(label, {"label-medium", "font-inter-medium"});
  text->set_xalign(0);
  content->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  content->set_halign(Gtk::ALIGN_FILL);
  button->add(*content);

  toolkit::setAccessibleName(*button, label);
  // The action is wrapped to run inside the error boundary.
  button->signal_clicked().connect(toolkit::guarded(std::move(action)));
  // Recorded for row(). A label used twice is recorded twice, and row() returns the first match.
  rows_.emplace_back(label, button);
  return button;
}

Gtk::Widget* NavbarFragment::groupRow(const std::string& title, std::vector<Gtk::Button*> entries) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);

  auto* header = Gtk::make_managed<Gtk::Button>();
  header->set_relief(Gtk::RELIEF_NONE);
  header->get_style_context()->add_class("text-button");
  header->get_style_context()->add_class("navbar-row");
  header->set_focus_on_click(false);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  content->set_margin_start(kIndent);
  auto* text = toolkit::label(title, {"label-medium", "font-inter-bold"});
  text->set_xalign(0);
  content->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
  arrow->set_pixel_size(16);
  arrow->get_style_context()->add_class("text-white");
  arrow->set_margin_end(12);
  content->pack_end(*arrow, Gtk::PACK_SHRINK);
  header->add(*content);
  column->pack_start(*header, Gtk::PACK_SHRINK);

  auto* revealer = Gtk::make_managed<Gtk::Revealer>();
  revealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  revealer->set_transition_duration(200);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (Gtk::Button* entry : entries) list->pack_start(*entry, Gtk::PACK_SHRINK);
  revealer->add(*list);
  column->pack_start(*revealer, Gtk::PACK_SHRINK);

  toolkit::setAccessibleName(*header, title, "Aufklappen");
  header->signal_clicked().connect(toolkit::guarded([header, revealer, arrow] {
    // Toggles from the revealer's target state rather than its transition state, so a click during
    // the slide reverses it.
    bool expand = !revealer->get_reveal_child();
    revealer->set_reveal_child(expand);
    arrow->set_from_icon_name(expand ? "pan-up-symbolic" : "pan-down-symbolic",
                              Gtk::ICON_SIZE_BUTTON);
    // Reads the current name back from the header, so the title stays and only the expand or
    // collapse word changes.
    toolkit::setAccessibleName(*header, header->get_accessible()->get_name(),
                               expand ? "Zuklappen" : "Aufklappen");
  }));
  // The header is recorded in both lists. row() checks groups_ first, so "Termine" yields the
  // group header, not the entry.
  rows_.emplace_back(title, header);
  groups_.push_back(Group{title, header, revealer});
  return column;
}

Gtk::Button* NavbarFragment::row(const std::string& label) const {
  // Group titles come first for a label used twice ("Termine").
  for (const auto& group : groups_)
    if (group.title == label) return group.header;
  for (const auto& [name, button] : rows_)
    if (name == label) return button;
  // Unknown labels give nullptr.
  return nullptr;
}

bool NavbarFragment::isExpanded(const std::string& title) const {
  for (const auto& group : groups_)
    if (group.title == title) return group.revealer->get_reveal_child();
  // An unknown title also gives false.
  return false;
}

async::Task<void> NavbarFragment::showWorkInProgressDialog() {
  toolkit::DialogSpec spec;
  spec.title = "👷👩🏭🛠️";
  spec.accessibleName = "Aufgis in Entwicklung";
  // The builder ignores the handle; the labels below wrap by word, then by character, at 36
  // characters.
  spec.content = [](toolkit::DialogHandle&) -> Gtk::Widget* {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    column->set_valign(Gtk::ALIGN_START);
    auto* headline = toolkit::label("'Aufgis' befindet sich noch in Entwicklung!",
                                    {"label-large", "font-inter-medium"});
    auto* text = toolkit::label(
        "Ich versuche dieses Feature schnellstmöglich einzubauen. Jedoch kann sich die "
        "Entwicklungszeit aufgrund von benötigter Kollaboration verlängern.",
        {"body-medium"});
    for (Gtk::Label* label : {headline, text}) {
      label->set_line_wrap(true);
      label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
      label->set_xalign(0);
      label->set_max_width_chars(36);
      column->pack_start(*label, Gtk::PACK_SHRINK);
    }
    return column;
  };
  spec.actions.push_back(
      toolkit::DialogAction{"👍", [](toolkit::DialogHandle& handle) { handle.close(); }});
  spec.barrierDismissible = true;
  // The handle is kept in this frame so it stays alive across the await.
  auto handle = toolkit::showDialog(std::move(spec));
  // Suspends until the dialog closes, by its button or by a tap outside.
  co_await handle->closed();
}

}  // namespace pennalo
