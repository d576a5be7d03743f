#include "main.h"

#include <gio/gio.h>
#include <glib.h>
#include <gtkmm.h>
#include <sys/stat.h>

#include <iostream>
#include <system_error>
#include <thread>

#include "constants/build_config.h"
#include "constants/quendrel_certificate.h"
#include "data/router/app_router.h"
#include "pennalo_engine/pennalo_engine.h"
#include "platform/activation/app_activation.h"
#include "platform/calendar/eds_calendar.h"
#include "platform/crash/core_dumps.h"
#include "platform/crash/crash_reporter.h"
#include "platform/files/file_saver.h"
#include "platform/orientation/screen_orientation.h"
#include "platform/urls/url_launcher.h"
#include "toolkit/error_boundary.h"
#include "toolkit/root_view.h"
#include "ui/activation/activation_routes.h"
#include "ui/resources/fonts.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/account/adde_account_screen.h"
#include "ui/screens/dashboard/dashboard_screen.h"
#include "ui/screens/dashboard/dashboard_wrapper_screen.h"
#include "ui/screens/entwicklungsstand/entwicklungsstand_screen.h"
#include "ui/screens/intro/intro_screen.h"
#include "ui/screens/legacy_migration/legacy_migration_screen.h"
#include "ui/screens/login/login_screen.h"
#include "ui/screens/moodle_courses/moodle_courses_screen.h"
#include "ui/screens/moodle_credentials/moodle_credentials_screen.h"
#include "ui/screens/moodle_inspector/moodle_course_inspector_screen.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/screens/start/start_screen.h"
#include "ui/screens/stundenplan/stundenplan_screen.h"
#include "ui/screens/termine/ferien_screen.h"
#include "ui/screens/termine/termine_screen.h"
#include "ui/screens/ueber/ueber_screen.h"
#include "ui/screens/untis/untis_login_screen.h"
#include "ui/screens/vertretungsplan/vertretungsplan_screen.h"
#include "ui/widgets/dashboard/dashboard_vertretungsplan_widget.h"
#include "ui/widgets/moodle/dashboard_moodle_courses_widget.h"
#include "ui/widgets/moodle/moodle_avatar_widget.h"
#include "ui/widgets/pennalo_app_view.h"
#include "ui/widgets/server_message_listener_widget.h"

namespace pennalo {
namespace {

// What lives for the whole run of the app library.
struct AppRun {
  PennaloView* view = nullptr;
  std::unique_ptr<platform::NativeUrlLauncher> urlLauncher;
  std::unique_ptr<platform::NativeFileSaver> fileSaver;
  std::unique_ptr<platform::WindowOrientation> orientation;
  // The run's HTTP sessions: crash reports and the API share the pinned one.
  std::shared_ptr<http::Sessions> sessions;
  std::unique_ptr<box::BoxStore> boxStore;
  std::unique_ptr<Pennalo> root;
  std::unique_ptr<toolkit::RootView> rootView;
  // Errors caught before crash reporting has started (it starts after the
  // first frame), with the stack where each was caught; reported then.
  struct EarlyError {
    std::exception_ptr error;
    crash::StackTrace stack;
  };
  std::vector<EarlyError> earlyErrors;
  bool crashReportingStarted = false;
  // Routes the desktop asks for (a clicked notification): the action on the
  // launcher's application, and where its requests go.
  std::unique_ptr<ActivationRoutes> activationRoutes;
  std::unique_ptr<platform::AppActivation> activation;
};

AppRun& run() {
  static AppRun r;
  return r;
}

// The guarded zone's handler: every uncaught error goes to crash reporting
// and nowhere else.
void sendToCrashReporting(std::exception_ptr error) {
  if (crash::currentReporter() != nullptr && crash::currentReporter()->enabled()) {
    crash::captureException(error);
    return;
  }
  if (!run().crashReportingStarted) {
    run().earlyErrors.push_back({error, crash::currentStackTrace(1)});
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::cerr << "Pennalo: uncaught error: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "Pennalo: uncaught error\n";
  }
}

DashboardSlots dashboardSlots(const Clock& clock) {
  DashboardSlots slots;
  slots.vertretungsplanCard = [&clock] {
    return Gtk::make_managed<DashboardVertretungsplanWidget>(clock);
  };
  slots.serverMessageListener = serverMessageListenerSlot();
  slots.moodleCoursesCard = [] {
    return Gtk::make_managed<DashboardMoodleCoursesWidget>(toolkit::read<MoodleCoursesCubit>());
  };
  slots.moodleAvatar = [] {
    return Gtk::make_managed<MoodleAvatarWidget>(toolkit::read<MoodleAvatarCubit>(),
                                                 DashboardScreen::kAvatarSize);
  };
  return slots;
}

// Crash reporting: the client, then what was caught before it existed, then
// the outbox of earlier runs (sent without waiting). Once per run.
void startCrashReporting() {
  if (run().crashReportingStarted) return;
  run().crashReportingStarted = true;
  async::startWithoutWaiting(crash::init(
      build_config::kCrashDsn, build_config::kCrashTraceSampleRate, run().sessions, nullptr));
  auto early = std::move(run().earlyErrors);
  run().earlyErrors.clear();
  for (auto& caught : early) {
    if (crash::currentReporter() != nullptr && crash::currentReporter()->enabled())
      crash::captureException(caught.error, std::move(caught.stack));
    else
      sendToCrashReporting(caught.error);
  }
}

// The longest crash reporting waits for the first frame (a window that is
// never painted must not keep it off).
constexpr unsigned kCrashReportingLatestStartMs = 3000;

// Starts crash reporting after `widget`'s window has painted its next frame:
// the frame clock's tick comes before that frame's paint, and an idle
// callback queued there runs after it.
void startCrashReportingAfterNextFrame(GtkWidget* widget) {
  gtk_widget_add_tick_callback(
      widget,
      [](GtkWidget*, GdkFrameClock*, gpointer) -> gboolean {
        g_idle_add_once([](gpointer) { startCrashReporting(); }, nullptr);
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  g_timeout_add_once(
      kCrashReportingLatestStartMs, [](gpointer) { startCrashReporting(); }, nullptr);
}

// From here on the desktop can ask for a route (and start the app for one):
// the window comes to the front and the route opens as soon as it can.
void listenForActivation() {
  run().activationRoutes = std::make_unique<ActivationRoutes>(run().rootView->navigator());
  run().activation = std::make_unique<platform::AppActivation>([](const std::string& route) {
    if (!run().rootView || !run().activationRoutes) return;
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(run().rootView->gobj()));
    if (GTK_IS_WINDOW(toplevel)) gtk_window_present(GTK_WINDOW(toplevel));
    run().activationRoutes->open(route);
  });
}

}  // namespace

std::filesystem::path applicationDocumentsDirectory() {
  std::filesystem::path dir = std::filesystem::path(g_get_user_data_dir()) / "pennalo";
  // A folder that cannot be made is the box store's to report (at every
  // opening, so the start screen can say what is wrong).
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  ::chmod(dir.c_str(), 0700);
  return dir;
}

Pennalo::Pennalo(box::BoxStore& store, platform::FileSaver& fileSaver,
                 PennaloApiV3::Settings server, PennaloSettings settings)
    : fileSaver_(fileSaver),
      clock_(settings.clock != nullptr ? *settings.clock : Clock::system()),
      calendar_(settings.calendar),
      _api(std::move(server), std::move(settings.sessions)),
      _storage(store),
      _webEngine(platform::WebEngine::Settings{
          std::move(settings.browserModule),
          {extraCaCertificate().begin(), extraCaCertificate().end()}}),
      _userCubit(holders_.make<UserCubit>(_storage)),
      _dashboardDrawerCubit(holders_.make<DashboardDrawerCubit>(_userCubit)),
      _startCubit(holders_.make<StartCubit>(_storage, _userCubit, _api)),
      _loginCubit(holders_.make<LoginCubit>(_api, _storage)),
      _untisCubit(holders_.make<UntisCubit>(_api, _userCubit)),
      _moodleCoursesCubit(holders_.make<MoodleCoursesCubit>(_api, _userCubit, _storage)),
      _moodleCredentialsCubit(
          holders_.make<MoodleCredentialsCubit>(_api, _userCubit, _moodleCoursesCubit)),
      _moodleCookieCubit(holders_.make<MoodleCookieCubit>(_api, _userCubit, _webEngine)),
      _moodleAvatarCubit(
          holders_.make<MoodleAvatarCubit>(_api, _userCubit, _moodleCredentialsCubit)),
      _legacyMigratorCubit(holders_.make<LegacyMigratorCubit>(_api, _startCubit, _storage)),
      _stundenplanCubit(holders_.make<StundenplanCubit>(_api, _userCubit, _storage)),
      _stundenplanPdfCubit(holders_.make<StundenplanPdfCubit>(_api, _userCubit, fileSaver_)),
      _vertretungsplanCubit(holders_.make<VertretungsplanCubit>(_api, _userCubit, _storage)),
      _dashboardVertretungCubit(
          holders_.make<DashboardVertretungCubit>(_vertretungsplanCubit, clock_)),
      _userAccountsCubit(holders_.make<UserAccountsCubit>(_storage, _userCubit)),
      _addAccountLoginCubit(
          holders_.make<AddAccountLoginCubit>(_api, _storage, _userAccountsCubit)),
      _faecherCubit(holders_.make<FaecherCubit>(_userCubit)),
      _teacherCubit(holders_.make<TeacherCubit>(_userCubit)),
      _roomCubit(holders_.make<RoomCubit>(_userCubit)),
      _termineCubit(holders_.make<TermineCubit>(_api, _userCubit, _storage)),
      _serverMessageCubit(holders_.make<ServerMessageCubit>(_storage)),
      _settingsCubit(holders_.make<SettingsCubit>(_storage, _userCubit)),
      _moodleDownloaderCubit(holders_.make<MoodleDownloaderCubit>(_api, _moodleCookieCubit)),
      backgroundRegistration_(_userCubit, _userAccountsCubit, _startCubit,
                              settings.backgroundTasks
                                  ? std::move(settings.backgroundTasks)
                                  : std::make_shared<platform::SystemdUserTasks>(
                                        platform::SystemdUserTasks::Settings()),
                              std::filesystem::path(g_get_user_data_dir()) / "applications") {}

// Every holder is closed before any member goes, newest first (a holder
// that follows another lets go of it first), so no holder operation resumes
// into a holder (or a service) that is gone; the requests they had sent are
// abandoned, and cancelled when the sessions go. Then the storage's own
// operations end; the members go after this body, the holders newest first.
Pennalo::~Pennalo() {
  holders_.closeAll();
  _storage.lifetime().end();
}

ScreenBuilders Pennalo::screenBuilders() {
  ScreenBuilders screens;
  screens.startScreen = makeStartScreen;
  screens.introScreen = makeIntroScreen;
  screens.loginScreen = makeLoginScreen;
  screens.untisLoginScreen = makeUntisLoginScreen;
  screens.vertretungsplanScreen = makeVertretungsplanScreen;
  screens.stundenplanScreen = [this] { return makeStundenplanScreen(clock_); };
  screens.legacyMigrationScreen = makeLegacyMigrationScreen;
  screens.dashboardWrapperScreen = [this] {
    return makeDashboardWrapperScreen(dashboardSlots(clock_), clock_);
  };
  screens.accountScreen = makeAccountScreen;
  screens.addeAccountScreen = makeAddeAccountScreen;
  screens.moodleCoursesScreen = makeMoodleCoursesScreen;
  screens.moodleCredentialsScreen = makeMoodleCredentialsScreen;
  screens.moodleCourseInspectorScreen = [this](const std::any& course) {
    return makeMoodleCourseInspectorScreen(course, _webEngine, [this](std::filesystem::path file) {
      openWithDesktop(std::move(file));
    });
  };
  screens.termineScreen = [this](bool klassenarbeiten) {
    return makeTermineScreen(klassenarbeiten, calendar());
  };
  screens.ferienScreen = [this] { return makeFerienScreen(calendar(), clock_); };
  screens.settingsScreen = makeSettingsScreen;
  // The contact picture lives on the maker's site: through the app's client,
  // which keeps every request to the server's host on the pinned session.
  screens.ueberScreen = [this] {
    return makeUeberScreen([this](http::Progress progress) {
      return _api.fetchPicture(build_config::kContactPictureUrl, std::move(progress));
    });
  };
  screens.entwicklungsstandScreen = makeEntwicklungsstandScreen;
  return screens;
}

platform::DeviceCalendar& Pennalo::calendar() {
  return calendar_ != nullptr ? *calendar_ : platform::deviceCalendar();
}

// The outcome is not looked at (the plug-in opens without a shell).
void Pennalo::openWithDesktop(std::filesystem::path file) {
  async::startWithoutWaiting(
      [](platform::FileSaver& saver, std::filesystem::path f) -> async::Task<void> {
        try {
          co_await saver.openFile(std::move(f));
        } catch (...) {
        }
      }(fileSaver_, std::move(file)));
}

std::unique_ptr<toolkit::RootView> Pennalo::buildView(
    const std::filesystem::path& assetsPath, PlatformServices platform,
    const std::function<void(ScreenBuilders&)>& replaceScreens) {
  services_.provide<platform::UrlLauncher>(platform.urlLauncher);
  services_.provide<platform::ScreenOrientation>(platform.orientation);
  services_.provide<http::Sessions>(*_api.sessions());
  registry_ = std::make_unique<async::HolderRegistry>();
  // An entry for every holder of the root, and the one made on first read.
  holders_.provideTo(*registry_);
  registry_->provide<MoodleLoadingCubit>([this]() -> MoodleLoadingCubit& {
    if (_moodleLoadingCubit == nullptr) _moodleLoadingCubit = &holders_.make<MoodleLoadingCubit>();
    return *_moodleLoadingCubit;
  });
  ScreenBuilders screens = screenBuilders();
  if (replaceScreens) replaceScreens(screens);
  return buildPennaloRootView(*registry_, std::move(screens), assetsPath, &services_);
}

async::Task<void> setupPennaloApp(PennaloView* view) {
  // Framework errors (while views are built or in signal handlers) go to
  // crash reporting only; this hook exists before any view does.
  toolkit::installErrorBoundary();
  async::setUnhandledErrorHandler(sendToCrashReporting);
  Gtk::Main::init_gtkmm_internals();

  PennaloMessenger* messenger = pennalo_view_get_messenger(view);
  run().urlLauncher = std::make_unique<platform::NativeUrlLauncher>(messenger);
  run().fileSaver = std::make_unique<platform::NativeFileSaver>(messenger);
  // Orientation preferences act on the window that shows the root view.
  run().orientation = std::make_unique<platform::WindowOrientation>([]() -> GtkWindow* {
    if (!run().rootView) return nullptr;
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(run().rootView->gobj()));
    return GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  });

  run().boxStore = std::make_unique<box::BoxStore>();
  try {
    co_await run().boxStore->init(applicationDocumentsDirectory());
  } catch (const box::BoxError&) {
    // A data folder that cannot be created (read-only, no permission, a
    // file in its place) must not leave an empty window: the store keeps
    // its home, the start flow's first opening fails with the cause and the
    // start screen shows it with a retry.
    sendToCrashReporting(std::current_exception());
  }

  // The guarded zone: an error here is reported, and nothing is shown.
  try {
    std::filesystem::path assets = pennalo_project_get_assets_path(pennalo_view_get_project(view));
    PennaloSettings settings;
    settings.sessions = run().sessions;
    run().root = std::make_unique<Pennalo>(*run().boxStore, *run().fileSaver,
                                           PennaloApiV3::Settings(), std::move(settings));
    run().rootView =
        run().root->buildView(assets, PlatformServices{*run().urlLauncher, *run().orientation});
    pennalo_view_set_root_widget(view, GTK_WIDGET(run().rootView->gobj()));
    listenForActivation();
  } catch (...) {
    sendToCrashReporting(std::current_exception());
  }
}

async::Task<void> main(PennaloView* view) {
  // One set of sessions for the run: crash reports go to the API's host, so
  // they share its pinned session (a second session there would let TLS
  // resumption skip the pin).
  run().sessions = std::make_shared<http::Sessions>(http::Sessions::buildSettings());
  // Before the first connection: spares the system's roots being parsed
  // into memory for connections that use the pinned trust anyway.
  run().sessions->makePinnedTrustTheDefault();
  try {
    co_await setupPennaloApp(view);
  } catch (...) {
    sendToCrashReporting(std::current_exception());
  }
  // Crash reporting is not needed for the first frame and starts after it;
  // what is caught until then waits for it.
  startCrashReportingAfterNextFrame(GTK_WIDGET(view));
}

}  // namespace pennalo

extern "C" {

// On the engine's loading thread while the window comes up: start-up work
// that is safe off the main thread and would otherwise delay the first
// frame. The main thread waits for it by now, so it runs on two threads:
// - here, the fonts go into a fontconfig configuration of their own that
//   the theme's set-up makes current;
// - beside it, the TLS backend is initialised once per process behind
//   GIO's lock, and gtkmm registers its types and wrappers (GType is
//   thread-safe, and the main thread uses gtkmm only after this thread has
//   ended).
G_MODULE_EXPORT void pennalo_app_preload(const gchar* assets_path) {
  auto besideWork = [] {
    g_tls_backend_get_default();
    Gtk::Main::init_gtkmm_internals();
  };
  std::thread beside;
  try {
    beside = std::thread(besideWork);
  } catch (const std::system_error&) {
    besideWork();  // no thread to be had: the same work, one after the other
  }
  if (assets_path != nullptr)
    pennalo::prepareBundledFonts(std::filesystem::path(assets_path) / "fonts");
  if (beside.joinable()) beside.join();
}

G_MODULE_EXPORT void pennalo_app_entry(PennaloView* view) {
  // Before any account or password is in memory.
  pennalo::crash::disableCoreDumps();
  pennalo::run().view = view;
  pennalo::async::startWithoutWaiting(pennalo::main(view));
}

// Runs when the engine view goes away: the root object closes its holders
// while the loop and the widgets still exist.
G_MODULE_EXPORT void pennalo_app_shutdown() {
  auto& r = pennalo::run();
  // Errors caught before crash reporting started go to its outbox now.
  if (!r.earlyErrors.empty()) pennalo::startCrashReporting();
  r.activation.reset();
  r.activationRoutes.reset();
  r.rootView.reset();
  r.root.reset();
}
}
