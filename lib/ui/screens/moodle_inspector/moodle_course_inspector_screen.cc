/*
 * Builds the Moodle course inspector: a title bar with an open-in-browser action over a body that
 * follows MoodleCookieCubit. Once the cookie is downloaded, the body holds a MoodleBrowserPane.
 * The pane loads the web engine asynchronously, then creates a web view and points it at the
 * course page or the course overview. The view's load callbacks inject asset scripts and report to
 * MoodleLoadingCubit, whose state fades the MoodleLoadingCard lying over the view. Download
 * requests from the view go to MoodleDownloaderCubit; the screen reacts to each resulting "asked"
 * state by opening the download dialog.
 */
#include "ui/screens/moodle_inspector/moodle_course_inspector_screen.h"

#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "async/loop.h"
#include "async/task.h"
#include "data/api/pennalo_api_v3.h"
#include "data/errors/unknown_error.h"
#include "data/state/moodle_cookie/moodle_cookie_cubit.h"
#include "data/state/moodle_courses/moodle_courses_cubit.h"
#include "data/state/moodle_downloader/moodle_downloader_cubit.h"
#include "data/state/moodle_loading/moodle_loading_cubit.h"
#include "platform/urls/url_launcher.h"
#include "platform/web_view/web_engine.h"
#include "toolkit/app_bar.h"
#include "toolkit/controls.h"
#include "toolkit/curves.h"
#include "toolkit/error_boundary.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"
#include "ui/resources/color_manager.h"
#include "ui/widgets/moodle/moodle_course_badge_widget.h"
#include "ui/widgets/moodle/moodle_picture.h"
#include "ui/widgets/pennalo_error_widget.h"
#include "ui/widgets/pennalo_icon_widget.h"

namespace pennalo {
namespace {

// The card's fixed size; the picture or mascot on top takes the full card width and 165 of its
// height.
constexpr int kCardWidth = 290;
constexpr int kCardHeight = 330;

// Centres the widget and lets it expand both ways, so it sits in the middle of whatever space the
// body gives it; returns the same pointer for chaining.
Gtk::Widget* centred(Gtk::Widget* widget) {
  widget->set_halign(Gtk::ALIGN_CENTER);
  widget->set_valign(Gtk::ALIGN_CENTER);
  widget->set_vexpand(true);
  widget->set_hexpand(true);
  return widget;
}

// An injected script from the app's assets, read once per run.
const std::string& script(const char* asset) {
  // Function-local cache keyed by asset name, so each script file is read from disk at most once
  // per run. References returned from a std::map stay valid when later assets are inserted.
  static std::map<std::string, std::string> cache;
  auto it = cache.find(asset);
  if (it != cache.end()) return it->second;
  std::ifstream in(toolkit::assetsPath() / asset, std::ios::binary);
  // A missing or unreadable asset throws std::runtime_error instead of injecting an empty script;
  // the callers below run inject inside toolkit::guard.
  if (!in) throw std::runtime_error(std::string("missing asset ") + asset);
  std::ostringstream text;
  text << in.rdbuf();
  // emplace returns the new map element, whose stored text is what the caller keeps a reference
  // to.
  return cache.emplace(asset, text.str()).first->second;
}

// Takes the URL by value and moves it into the coroutine, so the task owns its string after this
// function returns.
void openInSystemBrowser(std::string url) {
  // Not awaited; a failure shows nothing.
  async::startWithoutWaiting([](std::string u) -> async::Task<void> {
    try {
      // Any exception from launchUrl is swallowed by the empty catch.
      co_await toolkit::service<platform::UrlLauncher>().launchUrl(std::move(u));
    } catch (...) {
    }
  }(std::move(url)));
}

}  // namespace

std::string moodleCoursePageUrl(const std::string& moodleRoot, std::int64_t courseId) {
  return moodleRoot + "moodle/course/view.php?id=" + std::to_string(courseId);
}

std::string moodleCourseOverviewUrl(const std::string& moodleRoot) {
  return moodleRoot + "moodle/my/courses.php";
}

// ------------------------------------------------------------ loading card

MoodleLoadingCard::MoodleLoadingCard(const std::optional<MoodleCourse>& course,
                                     MoodleLoadingCubit& loading, MoodleCoursesCubit& courses)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
      fade_(*this, std::chrono::milliseconds(250), toolkit::curves::easeInOutCubic,
            [this] { set_opacity(fade_.value()); }) {
  // The card keeps a fixed 290 × 330 size and is centred on the overlay, whether or not a course
  // is given.
  set_name("moodle-loading-card");
  get_style_context()->add_class("card");
  get_style_context()->add_class("radius-12");
  set_size_request(kCardWidth, kCardHeight);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  set_valign(course ? Gtk::ALIGN_CENTER : Gtk::ALIGN_CENTER);

  if (course) {
    // The picture loads the course thumbnail through MoodleCoursesCubit, passing the progress
    // callback on. The lambda captures the id by value and the cubit by reference, so that cubit
    // must outlive the picture.
    auto* picture = Gtk::make_managed<MoodlePicture>(
        [&courses, id = course->id()](http::Progress progress) {
          return courses.fetchThumbnail(id, std::move(progress));
        },
        kCardWidth, 165, 0);
    pack_start(*picture, Gtk::PACK_SHRINK);
  } else {
    // Without a course, a mascot of the same 290 × 165 size keeps the layout identical to the
    // course case.
    auto* mascot = Gtk::make_managed<PennaloIconWidget>(nullptr, true);
    mascot->set_size_request(kCardWidth, 165);
    pack_start(*mascot, Gtk::PACK_SHRINK);
  }

  // The badge takes the course's main colour, or kMoodleColor when there is no course.
  const Color color = course ? course->mainColor() : kMoodleColor;
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->set_margin_start(12);
  row->set_margin_end(12);
  row->pack_start(*Gtk::make_managed<MoodleCourseBadgeWidget>(color, true, 72.5), Gtk::PACK_SHRINK);
  auto* name = Gtk::make_managed<Gtk::Label>(course ? course->fullName() : "Moodle");
  name->get_style_context()->add_class("label-large");
  name->get_style_context()->add_class("font-inter-bold");
  name->set_line_wrap(true);
  name->set_xalign(0);
  row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->start();
  row->pack_start(*spinner, Gtk::PACK_SHRINK);
  pack_start(*row, Gtk::PACK_SHRINK);

  if (course) {
    auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
    // Moodle progress is a percentage; it is divided by 100 and clamped for the bar, so 57 gives
    // 0.57 and anything above 100 gives a full bar. The label below shows the raw number.
    bar->set_fraction(std::clamp(course->progress() / 100.0, 0.0, 1.0));
    bar->set_margin_start(12);
    bar->set_margin_end(12);
    pack_start(*bar, Gtk::PACK_SHRINK);
    auto* progress =
        Gtk::make_managed<Gtk::Label>(std::to_string(course->progress()) + "% abgeschlossen");
    progress->set_name("course-progress");
    progress->get_style_context()->add_class("font-inter-medium");
    pack_start(*progress, Gtk::PACK_SHRINK);
  }

  // Starts at the current loading state without animating: a card built while loading has already
  // stopped starts invisible, otherwise fully shown. Later changes animate through follow.
  fade_.jumpTo(loading.state()->is<MoodleLoadingStopped>() ? 0.0 : 1.0);
  set_opacity(fade_.value());
  // The reaction captures this and lives in reaction_, so it is released together with the card.
  reaction_ = std::make_unique<toolkit::StateReaction<MoodleLoadingState>>(
      loading, [this](const toolkit::StatePtr<MoodleLoadingState>& s) { follow(s); });
  show_all_children();
}

// reverse fades towards opacity 0 (page loaded) and forward fades towards 1 (loading); the fade's
// callback copies each value into the widget opacity.
void MoodleLoadingCard::follow(const toolkit::StatePtr<MoodleLoadingState>& state) {
  if (state->is<MoodleLoadingStopped>())
    fade_.reverse();
  else
    fade_.forward();
}

// ------------------------------------------------------------ browser pane

MoodleBrowserPane::MoodleBrowserPane(std::optional<MoodleCourse> course,
                                     const MoodleInspectorServices& services)
    : services_(services), base_(Gtk::ORIENTATION_VERTICAL), alive_(std::make_shared<bool>(true)) {
  set_name("moodle-browser");
  const std::string& root = services_.cookie.cookieUrl();
  // The target address is fixed at construction from the cookie's root URL; it is loaded only once
  // the engine is ready.
  initialUrl_ = course ? moodleCoursePageUrl(root, course->id()) : moodleCourseOverviewUrl(root);
  base_.set_hexpand(true);
  base_.set_vexpand(true);
  add(base_);
  // The loading card is an overlay over base_. With pass-through set, pointer input reaches the
  // browser underneath it.
  card_ = Gtk::make_managed<MoodleLoadingCard>(course, services_.loading, services_.courses);
  add_overlay(*card_);
  set_overlay_pass_through(*card_, true);
  show_all_children();
  // Started without waiting: the constructor returns immediately and the web view is added later
  // by open.
  async::startWithoutWaiting(open(alive_));
}

MoodleBrowserPane::~MoodleBrowserPane() {
  *alive_ = false;
  // The web view, whose callbacks capture this, is released in the destructor body before any
  // member is destroyed.
  view_.reset();
}

async::Task<void> MoodleBrowserPane::open(std::shared_ptr<bool> alive) {
  co_await services_.engine.load();
  // The pane may have been destroyed while the engine loaded; in that case the coroutine stops
  // here without using this.
  if (!*alive) co_return;
  platform::WebViewCallbacks callbacks;
  // The callbacks capture this. They stay valid because they belong to view_, which the destructor
  // releases first.
  callbacks.onLoadStarted = [this] {
    toolkit::guard([this] {
      // The dark-reader script is injected when a load starts and again when it stops. The loading
      // cubit is told only after the scripts run, so the card's fade follows the injection.
      inject("js/dark-reader.js");
      services_.loading.loadingStarted();
    });
  };
  callbacks.onLoadStopped = [this] {
    toolkit::guard([this] {
      inject("js/dark-reader.js");
      inject("js/add-pn-logo.js");
      services_.loading.loadingStopped();
    });
  };
  callbacks.onDownloadStarted = [this](std::string url, std::string suggested) {
    toolkit::guard([&] {
      // The suggested file name is cleaned by plainDownloadName before the downloader asks the
      // user. The loading state is then set to stopped so the card fades out here too.
      services_.downloader.downloadAsk(std::move(url), PennaloApiV3::plainDownloadName(suggested));
      services_.loading.loadingStopped();
    });
  };
  // Every navigation is ours to decide; the Moodle pages may go anywhere.
  callbacks.decideNavigation = [](const std::string&) { return true; };
  // The engine creates the view with the callbacks moved into it. The native widget is wrapped for
  // gtkmm and packed to fill base_ under the loading card.
  view_ = services_.engine.createView(std::move(callbacks));
  Gtk::Widget* widget = Glib::wrap(view_->widget());
  widget->set_hexpand(true);
  widget->set_vexpand(true);
  toolkit::setAccessibleName(*widget, "Moodle-Seite");
  base_.pack_start(*widget, Gtk::PACK_EXPAND_WIDGET);
  widget->show();
  // The first navigation is issued only after the widget is packed and shown.
  view_->loadUrl(initialUrl_);
}

void MoodleBrowserPane::inject(const char* asset) {
  // Does nothing until the view exists, so a callback arriving before open finishes has no effect.
  if (view_) view_->runScript(script(asset));
}

// ------------------------------------------------------------ screen

MoodleCourseInspectorScreen::MoodleCourseInspectorScreen(std::optional<MoodleCourse> course,
                                                         MoodleInspectorServices services)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), course_(std::move(course)), services_(services) {
  set_name("moodle-inspector-screen");
  toolkit::AppBarOptions options;
  // The external address is computed once and captured by value in the action. It uses the
  // course's own viewUrl when a course is present, otherwise the overview URL under the cookie
  // root.
  std::string external =
      course_ ? course_->viewUrl() : moodleCourseOverviewUrl(services_.cookie.cookieUrl());
  options.actions.push_back(toolkit::iconButton("window-new-symbolic", "Im Browser öffnen",
                                                [external] { openInSystemBrowser(external); }));
  pack_start(*Gtk::make_managed<toolkit::AppBar>(course_ ? course_->fullName() : "Moodle", options),
             Gtk::PACK_SHRINK);

  // The builder captures a raw pointer to the cookie cubit for the retry lambda. Like this, it
  // relies on the services outliving the body.
  MoodleCookieCubit* cookie = &services_.cookie;
  auto* body = Gtk::make_managed<toolkit::StateView<MoodleCookieState>>(
      services_.cookie,
      [this, cookie](const toolkit::StatePtr<MoodleCookieState>& state) -> Gtk::Widget* {
        // The builder runs again for each cookie state. browser_ is cleared first, so it is
        // non-null only while a Downloaded state shows a pane.
        browser_ = nullptr;
        if (state->is<MoodleCookieDownloading>()) {
          auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
          auto* mascot = Gtk::make_managed<PennaloIconWidget>(nullptr, true);
          column->pack_start(*mascot, Gtk::PACK_SHRINK);
          column->pack_start(*Gtk::make_managed<Gtk::Label>("Moodle wird vorbereitet..."),
                             Gtk::PACK_SHRINK);
          return centred(column);
        }
        if (state->is<MoodleCookieDownloadError>())
          return centred(Gtk::make_managed<PennaloErrorWidget>(
              state->as<MoodleCookieDownloadError>().error,
              [cookie] { async::startWithoutWaiting(cookie->download()); }));
        if (state->is<MoodleCookieDownloaded>()) {
          // Each Downloaded state builds a fresh pane, and with it a new web view and a new load
          // of the initial URL.
          browser_ = Gtk::make_managed<MoodleBrowserPane>(course_, services_);
          return browser_;
        }
        // Any other cookie state gets the generic error and no retry callback.
        return centred(Gtk::make_managed<PennaloErrorWidget>(
            std::make_shared<UnknownError>(UnknownError::kGenericMessage)));
      });
  pack_start(*body, Gtk::PACK_EXPAND_WIDGET);

  // The reaction captures the downloader pointer and a copy of openFile rather than this.
  MoodleDownloaderCubit* downloader = &services_.downloader;
  OpenFile openFile = services_.openFile;
  downloads_ = std::make_unique<toolkit::StateReaction<MoodleDownloaderState>>(
      services_.downloader,
      [downloader, openFile](const toolkit::StatePtr<MoodleDownloaderState>& s) {
        // Each FileDownloadAsked state opens its own dialog; the dialog's returned handle is not
        // kept here.
        if (s->is<MoodleDownloaderFileDownloadAsked>())
          showMoodleDownloadDialog(*downloader, openFile);
      });
  show_all_children();
}

// Stops the download reaction first in the destructor body, so no dialog can be opened while the
// screen is being torn down.
MoodleCourseInspectorScreen::~MoodleCourseInspectorScreen() { downloads_.reset(); }

toolkit::Page makeMoodleCourseInspectorScreen(const std::any& course, platform::WebEngine& engine,
                                              OpenFile openFile) {
  std::optional<MoodleCourse> shown;
  // The pointer form of any_cast gives null when the arguments are empty or hold another type;
  // shown then stays empty and the overview page is used.
  if (const auto* c = std::any_cast<MoodleCourse>(&course)) shown = *c;
  // All four cubits are read from the root view when the page is made; the services struct holds
  // references to them.
  MoodleInspectorServices services{toolkit::read<MoodleCookieCubit>(),
                                   toolkit::read<MoodleDownloaderCubit>(),
                                   toolkit::read<MoodleLoadingCubit>(),
                                   toolkit::read<MoodleCoursesCubit>(),
                                   engine,
                                   std::move(openFile)};
  return toolkit::makePage<MoodleCourseInspectorScreen>(std::move(shown), std::move(services));
}

}  // namespace pennalo
