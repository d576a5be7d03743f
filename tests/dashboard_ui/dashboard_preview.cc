// Shows the dashboard of a signed-in demo student in a real window and saves
// what the window shows as a PNG (for looking at the layout by eye):
//
//   dashboard_preview WIDTH HEIGHT open|closed OUT.png [offline] [at=2024-05-18T10:00]
//
// `at=` fixes the clock the week strip reads (default: the system clock).
//
// Real holders: a UserCubit over the app's Storage on a box store in a
// temporary directory, fed the account through UserCubit::login, and the
// drawer holder; the app's root view with its theme and fonts. Run it under
// xvfb-run with PENNALO_BUILD_DIR pointing at the build directory.
#include <glib.h>
#include <gtkmm.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "async/holder_registry.h"
#include "async/loop.h"
#include "async/task.h"
#include "box/box_store.h"
#include "data/state/dashboard_drawer/dashboard_drawer_cubit.h"
#include "data/state/user/user_cubit.h"
#include "data/storage/storage.h"
#include "platform/dates/clock.h"
#include "toolkit/root_view.h"
#include "ui/screens/dashboard/dashboard_wrapper_screen.h"
#include "ui/widgets/pennalo_app_view.h"

namespace {

using namespace pennalo;

void runFor(int milliseconds) {
  gint64 until = g_get_monotonic_time() + milliseconds * 1000;
  async::runUntil([&] { return g_get_monotonic_time() > until; });
}

void await(async::Task<void> task) {
  bool done = false;
  auto runner = [](async::Task<void> t, bool* done) -> async::Task<void> {
    co_await std::move(t);
    *done = true;
  };
  async::startWithoutWaiting(runner(std::move(task), &done));
  async::runUntil([&] { return done; });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: %s WIDTH HEIGHT open|closed OUT.png [offline] [at=YYYY-MM-DDTHH:MM]\n",
                 argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  const bool open = std::string(argv[3]) == "open";
  const std::string out = argv[4];
  bool offline = false;
  std::optional<DateTime> at;
  for (int i = 5; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "offline") offline = true;
    if (arg.rfind("at=", 0) == 0) at = DateTime::parse(arg.substr(3));
  }
  FixedClock fixedClock(at.value_or(DateTime::systemNow()));
  const Clock& clock = at ? static_cast<const Clock&>(fixedClock) : Clock::system();
  const char* buildDir = std::getenv("PENNALO_BUILD_DIR");
  if (!buildDir) {
    std::fprintf(stderr, "PENNALO_BUILD_DIR is not set\n");
    return 2;
  }

  gtk_init(&argc, &argv);
  Gtk::Main::init_gtkmm_internals();

  char pattern[] = "/tmp/pennalo-preview-XXXXXX";
  const char* home = g_mkdtemp(pattern);
  box::BoxStore store;
  await(store.init(std::filesystem::path(home) / "pennalo"));
  Storage storage(store);
  UserCubit userCubit(storage);
  DashboardDrawerCubit drawer(userCubit);

  async::HolderRegistry registry;
  registry.provide<UserCubit>([&]() -> UserCubit& { return userCubit; });
  registry.provide<DashboardDrawerCubit>([&]() -> DashboardDrawerCubit& { return drawer; });

  ScreenBuilders screens;
  screens.startScreen = [] { return toolkit::makePage<Gtk::Box>(); };
  screens.dashboardWrapperScreen = [&clock] { return makeDashboardWrapperScreen({}, clock); };
  auto root = buildPennaloRootView(registry, std::move(screens),
                                   std::filesystem::path(buildDir) / "bundle/data/assets");
  Gtk::Window window;
  window.set_default_size(width, height);
  window.add(*root);
  window.show_all();
  runFor(300);

  PennaloUser user;
  user.name = "Tim Kaiser";
  user.username = "tim.kaiser";
  user.token = "preview";
  user.klasse = KlasseModel{10, "10b", DateTime(2030, 7, 31)};
  await(storage.saveAccount(user));
  await(userCubit.login(user, offline));
  root->navigator().pushReplacement("/dashboard");
  runFor(800);
  if (open) {
    drawer.openDrawer();
    runFor(800);
  }

  auto pixbuf =
      Gdk::Pixbuf::create(window.get_window(), 0, 0, window.get_width(), window.get_height());
  pixbuf->save(out, "png");
  std::printf("saved %s (%dx%d)\n", out.c_str(), window.get_width(), window.get_height());

  window.remove();
  root.reset();
  drawer.close();
  userCubit.close();
  await(store.closeAll());
  std::filesystem::remove_all(home);
  return 0;
}
