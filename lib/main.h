// The app's entry and its composition root.
//
// The engine view calls pennalo_app_entry, which starts `main`: it runs
// `setupPennaloApp`, which installs the error hooks, makes sure the toolkit
// binding exists, initialises the box store in the documents directory and
// then, inside the guarded zone, creates the root object `Pennalo` and shows
// its view. Crash reporting starts once that first frame is painted; the
// errors caught before wait for it (the native crash handlers are installed
// by the launcher before the app library is entered). The engine runs
// pennalo_app_preload on its loading thread before the entry.
//
// `Pennalo` creates — once, in the order of its members — the one server
// client, the one Storage and every state holder, each given the services
// and holders it depends on. Its view provides the holders and the platform
// services by type to every screen and installs the theme, the German locale
// and the route table. Tests build the same root over their own store and
// loopback server.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "async/holder_registry.h"
#include "async/task.h"
#include "box/box_store.h"
#include "data/api/pennalo_api_v3.h"
#include "data/state/add_account_login/add_account_login_cubit.h"
#include "data/state/dashboard_drawer/dashboard_drawer_cubit.h"
#include "data/state/dashboard_vertretung/dashboard_vertretung_cubit.h"
#include "data/state/faecher/faecher_cubit.h"
#include "data/state/legacy_migrator/legacy_migrator_cubit.h"
#include "data/state/login/login_cubit.h"
#include "data/state/moodle_avatar/moodle_avatar_cubit.h"
#include "data/state/moodle_cookie/moodle_cookie_cubit.h"
#include "data/state/moodle_courses/moodle_courses_cubit.h"
#include "data/state/moodle_credentials/moodle_credentials_cubit.h"
#include "data/state/moodle_downloader/moodle_downloader_cubit.h"
#include "data/state/moodle_loading/moodle_loading_cubit.h"
#include "data/state/room/room_cubit.h"
#include "data/state/server_message/server_message_cubit.h"
#include "data/state/settings/settings_cubit.h"
#include "data/state/start/start_cubit.h"
#include "data/state/stundenplan/stundenplan_cubit.h"
#include "data/state/stundenplan_pdf/stundenplan_pdf_cubit.h"
#include "data/state/teacher/teacher_cubit.h"
#include "data/state/termine/termine_cubit.h"
#include "data/state/untis/untis_cubit.h"
#include "data/state/user/user_cubit.h"
#include "data/state/user_accounts/user_accounts_cubit.h"
#include "data/state/vertretungsplan/vertretungsplan_cubit.h"
#include "data/storage/storage.h"
#include "helper/background_registration.h"
#include "platform/background_tasks/background_tasks.h"
#include "platform/calendar/device_calendar.h"
#include "platform/dates/clock.h"
#include "platform/files/file_saver.h"
#include "platform/http/sessions.h"
#include "platform/orientation/screen_orientation.h"
#include "platform/urls/url_launcher.h"
#include "platform/web_view/web_engine.h"
#include "toolkit/root_view.h"
#include "toolkit/services.h"

typedef struct _PennaloView PennaloView;
namespace pennalo {

// The services of the platform the root view hands to the screens; they
// must outlive the view.
struct PlatformServices {
  platform::UrlLauncher& urlLauncher;
  platform::ScreenOrientation& orientation;
};

struct ScreenBuilders;

// What the root takes from its surroundings besides the store and the server;
// each default is what the app uses.
struct PennaloSettings {
  // The run's HTTP sessions, shared with crash reporting; null: made from the
  // server settings.
  std::shared_ptr<http::Sessions> sessions;
  // Where the background check is scheduled; null: the user's systemd.
  std::shared_ptr<platform::BackgroundTasks> backgroundTasks;
  // "Now" for the holders and screens; null: the system clock. Must outlive
  // the root.
  const Clock* clock = nullptr;
  // The embedded browser's module; empty: the one beside the app library.
  std::filesystem::path browserModule;
  // The device calendar the event screens export to; null: the desktop's.
  // Must outlive the root.
  platform::DeviceCalendar* calendar = nullptr;
};

class Pennalo {
 public:
  // `fileSaver`: saves downloads and opens files (must outlive this object).
  // `server`: the Pennalo server and the client's transport (the build
  // settings by default).
  Pennalo(box::BoxStore& store, platform::FileSaver& fileSaver, PennaloApiV3::Settings server = {},
          PennaloSettings settings = {});
  // Closes every holder first, newest first, and ends the storage's
  // operations: no holder operation outlives the root.
  ~Pennalo();
  Pennalo(const Pennalo&) = delete;
  Pennalo& operator=(const Pennalo&) = delete;

  // Builds the root view: holder registry, services, theme, locale, route
  // table. Built once; the returned view is owned by the caller and must go
  // before this object. `replaceScreens` may change the app's screen
  // builders before the route table takes them (a test puts a plain page
  // where a screen it does not look at would start its own work).
  std::unique_ptr<toolkit::RootView> buildView(
      const std::filesystem::path& assetsPath, PlatformServices platform,
      const std::function<void(ScreenBuilders&)>& replaceScreens = {});

  // The registry the view provides (tests read holders through it, as the
  // screens do); valid after buildView.
  async::HolderRegistry& holders() { return *registry_; }
  const std::shared_ptr<http::Sessions>& sessions() const { return _api.sessions(); }

  // The embedded browser's engine (the course inspector opens it).
  platform::WebEngine& webEngine() { return _webEngine; }
  // The one server client (the About screen fetches its picture through it).
  PennaloApiV3& api() { return _api; }
  // The one Storage: the holders hear of the changes made through it.
  Storage& storage() { return _storage; }

 private:
  // The app's screens, each built on this object's holders and services.
  ScreenBuilders screenBuilders();
  // Opens a downloaded file with the desktop's default application.
  void openWithDesktop(std::filesystem::path file);
  // The device calendar of the settings, or the desktop's.
  platform::DeviceCalendar& calendar();

  platform::FileSaver& fileSaver_;
  const Clock& clock_;
  platform::DeviceCalendar* calendar_;
  // Members are created in this order (the creation order of the app).
  PennaloApiV3 _api;
  Storage _storage;
  // The embedded browser's engine (loaded when a browser first opens) and
  // the cookie store the session holder fills.
  platform::WebEngine _webEngine;
  // Owns every holder below: closes them newest first at teardown, and
  // gives the view's registry its entries. A holder of the root is made
  // through it, never a member of its own.
  async::HolderOwner holders_;
  UserCubit& _userCubit;
  DashboardDrawerCubit& _dashboardDrawerCubit;
  StartCubit& _startCubit;
  LoginCubit& _loginCubit;
  UntisCubit& _untisCubit;
  MoodleCoursesCubit& _moodleCoursesCubit;
  MoodleCredentialsCubit& _moodleCredentialsCubit;
  MoodleCookieCubit& _moodleCookieCubit;
  MoodleAvatarCubit& _moodleAvatarCubit;
  LegacyMigratorCubit& _legacyMigratorCubit;
  StundenplanCubit& _stundenplanCubit;
  StundenplanPdfCubit& _stundenplanPdfCubit;
  VertretungsplanCubit& _vertretungsplanCubit;
  DashboardVertretungCubit& _dashboardVertretungCubit;
  UserAccountsCubit& _userAccountsCubit;
  AddAccountLoginCubit& _addAccountLoginCubit;
  FaecherCubit& _faecherCubit;
  TeacherCubit& _teacherCubit;
  RoomCubit& _roomCubit;
  TermineCubit& _termineCubit;
  ServerMessageCubit& _serverMessageCubit;
  SettingsCubit& _settingsCubit;
  MoodleDownloaderCubit& _moodleDownloaderCubit;
  // Made (by holders_) when a screen first reads it.
  MoodleLoadingCubit* _moodleLoadingCubit = nullptr;
  // Not a holder: keeps the background check's schedule in line with the
  // accounts (after the holders it follows).
  BackgroundRegistration backgroundRegistration_;

  toolkit::Services services_;
  std::unique_ptr<async::HolderRegistry> registry_;
};

// The app's documents directory, $XDG_DATA_HOME/pennalo (created 0700).
std::filesystem::path applicationDocumentsDirectory();

async::Task<void> main(PennaloView* view);
async::Task<void> setupPennaloApp(PennaloView* view);

}  // namespace pennalo
