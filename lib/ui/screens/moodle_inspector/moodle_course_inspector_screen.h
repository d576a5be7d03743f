// MoodleCourseInspectorScreen, the route "/moodle_inspektor": a Moodle
// course in the embedded browser, already signed in with the session cookie
// of MoodleCookieCubit.
//
// Title bar: the course's full name, or "Moodle" without a course; an
// open-in-new action opens the course's viewUrl (or Moodle's course
// overview) in the system browser. Body, following MoodleCookieCubit:
//  - downloading: the loading mascot above "Moodle wird vorbereitet...";
//  - error: the error box with a retry of the cookie download;
//  - downloaded: the browser (MoodleBrowserPane) filling the body, the
//    loading card over it; download questions of MoodleDownloaderCubit open
//    the download dialog;
//  - otherwise: the error box with the generic UnknownError, no retry.
//
// The browser engine is loaded the first time a browser pane is built (the
// app maps WebKit from then on, never before).
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

#include <memory>
#include <optional>
#include <string>

#include "async/task.h"
#include "data/pennalomodels/moodle_course.h"
#include "data/state/moodle_cookie/moodle_cookie_state.h"
#include "data/state/moodle_downloader/moodle_downloader_state.h"
#include "data/state/moodle_loading/moodle_loading_state.h"
#include "platform/web_view/web_view.h"
#include "toolkit/route.h"
#include "toolkit/state_view.h"
#include "ui/screens/moodle_inspector/moodle_download_dialog.h"
#include "ui/widgets/dashboard/dashboard_animation.h"

namespace pennalo {

class MoodleCookieCubit;
class MoodleCoursesCubit;
class MoodleDownloaderCubit;
class MoodleLoadingCubit;

namespace platform {
class WebEngine;
}

// What the inspector needs besides its course.
struct MoodleInspectorServices {
  MoodleCookieCubit& cookie;
  MoodleDownloaderCubit& downloader;
  MoodleLoadingCubit& loading;
  MoodleCoursesCubit& courses;
  platform::WebEngine& engine;
  OpenFile openFile;
};

// The addresses the inspector opens on the Moodle site whose root is
// `moodleRoot` ("https://host[:port]/").
std::string moodleCoursePageUrl(const std::string& moodleRoot, std::int64_t courseId);
std::string moodleCourseOverviewUrl(const std::string& moodleRoot);

// The loading card (290 × 330, radius 12) that lies over the browser while
// a page loads; it fades (250 ms) with MoodleLoadingCubit and never takes a
// tap.
class MoodleLoadingCard : public Gtk::Box {
 public:
  MoodleLoadingCard(const std::optional<MoodleCourse>& course, MoodleLoadingCubit& loading,
                    MoodleCoursesCubit& courses);
  // 1 while a page loads, 0 once it has loaded (animated).
  double shownOpacity() const { return fade_.value(); }
  bool isFading() const { return fade_.isAnimating(); }

 private:
  void follow(const toolkit::StatePtr<MoodleLoadingState>& state);
  DashboardAnimation fade_;
  std::unique_ptr<toolkit::StateReaction<MoodleLoadingState>> reaction_;
};

// The browser with its loading card.
class MoodleBrowserPane : public Gtk::Overlay {
 public:
  MoodleBrowserPane(std::optional<MoodleCourse> course, const MoodleInspectorServices& services);
  ~MoodleBrowserPane() override;

  // Null until the engine has loaded.
  platform::WebView* webView() const { return view_.get(); }
  MoodleLoadingCard& loadingCard() { return *card_; }
  const std::string& initialUrl() const { return initialUrl_; }

 private:
  async::Task<void> open(std::shared_ptr<bool> alive);
  void inject(const char* asset);

  MoodleInspectorServices services_;
  std::string initialUrl_;
  Gtk::Box base_;
  MoodleLoadingCard* card_;
  std::unique_ptr<platform::WebView> view_;
  std::shared_ptr<bool> alive_;
};

class MoodleCourseInspectorScreen : public Gtk::Box {
 public:
  MoodleCourseInspectorScreen(std::optional<MoodleCourse> course, MoodleInspectorServices services);
  ~MoodleCourseInspectorScreen() override;

  const std::optional<MoodleCourse>& course() const { return course_; }
  // The browser pane, or null when the body shows something else.
  MoodleBrowserPane* browser() const { return browser_; }

 private:
  std::optional<MoodleCourse> course_;
  MoodleInspectorServices services_;
  MoodleBrowserPane* browser_ = nullptr;
  std::unique_ptr<toolkit::StateReaction<MoodleDownloaderState>> downloads_;
};

// The page of "/moodle_inspektor": `course` is the request's arguments (a
// MoodleCourse, or empty for the course overview).
toolkit::Page makeMoodleCourseInspectorScreen(const std::any& course, platform::WebEngine& engine,
                                              OpenFile openFile);

}  // namespace pennalo
