// The background check end to end: the foreground's boxes prepared as a
// sign-in leaves them, the devserver's plan changed through its admin
// endpoint, one wake-up through callbackDispatcher (or the real
// pennalo_background executable), and the notifications the daemon on a
// private session bus received. Also the notification layer alone and the
// systemd unit layer.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "await_task.h"
#include "box/box_store.h"
#include "data/api/user_api.h"
#include "data/api/vertretungsplan_api.h"
#include "data/storage/storage.h"
#include "devserver_process.h"
#include "helper/background_handler.h"
#include "helper/notification_handler.h"
#include "isolated_environment.h"
#include "notification_bus.h"
#include "platform/background_tasks/background_tasks.h"
#include "platform/background_tasks/systemd_units.h"
#include "platform/notifications/notifications.h"

namespace pennalo {
namespace {

namespace fs = std::filesystem;
using testing::await;
using testing::NotifyCall;

constexpr const char* kAppId = "com.quendrel.pennalo";
constexpr const char* kTitle = "Vertretungsplanänderung!";
constexpr const char* kBody = "Der Vertretungsplan hat sich geändert!";

std::vector<std::string> summaries(const std::vector<NotifyCall>& calls) {
  std::vector<std::string> out;
  for (const auto& c : calls) out.push_back(c.summary);
  return out;
}

// The bytes of every file below `dir` except the lock files.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // The map is ordered by path, so comparing two snapshots checks both the set of files and each
  // file's bytes; .lock files are left out so a lock taken or left behind by a run does not count
  // as a change.
  std::map<std::string, std::string> files;
  // recursive_directory_iterator throws if `dir` does not exist, so callers snapshot only
  // directories that were already written.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".lock") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // Reads the whole file through istreambuf_iterator in binary mode, so the stored string is the
    // file's exact bytes.
    files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// exitStatus stays -1 when the spawn fails or the process does not exit normally, for example when
// a signal ends it.
struct RunnerExit {
  int exitStatus = -1;
  std::string output;
};

// Runs the bundle's pennalo_background with `args`, its data below `dataHome`.
RunnerExit runRunner(const std::vector<std::string>& args, const fs::path& dataHome) {
  // Stderr is merged into the stdout pipe, so `output` holds everything the runner printed and can
  // serve as the failure message.
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE));
  // The runner reads its data below XDG_DATA_HOME; the fixture's documents directory is
  // dataHome/pennalo, so the runner sees the same boxes that prepare() wrote.
  g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", dataHome.c_str(), TRUE);
  std::vector<const char*> argv = {PENNALO_BACKGROUND_EXE};
  for (const auto& a : args) argv.push_back(a.c_str());
  // spawnv needs a null-terminated argv whose first element is the program path.
  argv.push_back(nullptr);
  GError* error = nullptr;
  // On a failed spawn the test gets a non-fatal failure and the caller sees exitStatus -1.
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  RunnerExit run;
  if (process == nullptr) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return run;
  }
  char* out = nullptr;
  // communicate_utf8 reads all output until the process exits, so the call returns only after the
  // runner has finished and a full pipe cannot stall it.
  g_subprocess_communicate_utf8(process, nullptr, nullptr, &out, nullptr, nullptr);
  run.output = out ? out : "";
  g_free(out);
  // Only a normal exit sets the status; a runner killed by a signal keeps -1.
  if (g_subprocess_get_if_exited(process)) run.exitStatus = g_subprocess_get_exit_status(process);
  g_object_unref(process);
  return run;
}

// The session bus daemon and the devserver live for the whole suite, while each test gets a fresh
// data directory, a reset plan, no recorded calls and new notification and task objects.
class BackgroundTest : public ::testing::Test {
 protected:
  // Every test shares these two objects, which is why SetUp resets the devserver's plan and the
  // bus's recorded calls rather than starting them again.
  static void SetUpTestSuite() {
    bus_ = new testing::NotificationBus();
    server_ = new testing::DevserverProcess(testing::freshDirectory("devserver"));
  }
  // Deletes them in the reverse order of their creation.
  static void TearDownTestSuite() {
    delete server_;
    delete bus_;
  }

  void SetUp() override {
    // A fresh directory per test, so no account or cached plan from an earlier test is found.
    dataHome_ = testing::freshDirectory("data");
    documents_ = dataHome_ / "pennalo";
    // Removes the plan changes that earlier tests made through the admin endpoint.
    server_->admin("DELETE", "/__admin/vertretungsplan");
    bus_->clearCalls();
    // A fresh application per test, so no notification id carries over.
    notifications_ = std::make_shared<platform::GioNotifications>(kAppId);
    platform::SystemdUserTasks::Settings taskSettings;
    // Units go to a fresh directory, so no unit file written by an earlier test is seen.
    taskSettings.unitDirectory = testing::freshDirectory("units");
    tasks_ = std::make_shared<platform::SystemdUserTasks>(taskSettings);
  }

  // prepare() and wakeUp() both use these settings, so the foreground steps and the wake-up talk
  // to the same devserver.
  PennaloApiV3::Settings apiSettings() const {
    PennaloApiV3::Settings s;
    s.baseUrl = server_->apiBaseUrl();
    return s;
  }

  // With only a name given, as in {"tim.kaiser"}, both flags stay true: the plan is cached and the
  // check is on.
  struct Account {
    std::string username;
    bool cachePlan = true;
    bool checkVertretungsplan = true;
  };

  // Leaves the boxes as the foreground does after signing these accounts in
  // (and downloading their plans), then closes them.
  std::vector<PennaloUser> prepare(const std::vector<Account>& accounts) {
    // A store of its own that is closed again before returning, so the wake-up afterwards has to
    // open the boxes itself, as a separate run would.
    box::BoxStore store;
    await(store.init(documents_));
    Storage storage(store);
    PennaloApiV3 api(apiSettings());
    UserApi users(api);
    VertretungsplanApi plans(api);
    std::vector<PennaloUser> out;
    for (const Account& a : accounts) {
      // Each account is registered on the devserver, and the token it returns is used to log in.
      auto registered = await(users.register_(a.username, "pennalo-demo"));
      EXPECT_TRUE(registered.success());
      auto user = await(users.login(registered.result().token));
      EXPECT_TRUE(user.success());
      await(storage.saveAccount(user.result()));
      if (!a.checkVertretungsplan)
        await(storage.saveSettings(user.result(), SettingsModel{}.copyWith(false)));
      if (a.cachePlan) {
        // The plan is fetched before any addEntry, so the cached copy is the baseline the wake-up
        // compares against.
        auto plan = await(plans.getVertretungsplan(user.result().token));
        EXPECT_TRUE(plan.success());
        await(storage.cacheVertretungsplan(user.result(), plan.result()));
      }
      // The users come back in the order of `accounts`, so users[0] is the first account.
      out.push_back(user.result());
    }
    await(store.closeAll());
    return out;
  }

  // Reads what a wake-up stored through a fresh store and closes it again, so the next wake-up can
  // open the boxes; it returns nullopt when no plan is cached.
  std::optional<VertretungsplanResult> cachedPlan(const PennaloUser& user) {
    box::BoxStore store;
    await(store.init(documents_));
    Storage storage(store);
    auto plan = await(storage.getCachedVertretungsplan(user));
    await(store.closeAll());
    return plan;
  }

  // One wake-up with `task`, as the service runs it.
  bool wakeUp(const std::string& task = BackgroundHandler::kWachtoloTask) {
    BackgroundRunSettings settings;
    settings.documentsDirectory = documents_;
    settings.apiSettings = apiSettings();
    settings.notifications = notifications_;
    settings.tasks = tasks_;
    // callbackDispatcher turns the settings into the function the service calls with a task name
    // and a JSON input, and awaiting it gives that run's bool result.
    auto function = callbackDispatcher(settings);
    // The input is an empty JSON object.
    return await(function(task, Json::object()));
  }

  // The daemon's calls once `count` have arrived (and nothing more came).
  std::vector<NotifyCall> notifications(std::size_t count) {
    testing::runLoopUntil([&] { return bus_->notifyCount() >= int(count); });
    // The daemon answered every Notify before this round trip, so after it
    // the loop holds their replies (the ids the next sends replace).
    auto calls = bus_->notifyCalls();
    testing::drainLoop();
    return calls;
  }

  // Adds one entry in lesson 7 for `username` on day `tag` (default 1); hasAddedEntry looks only
  // at tag1, so the tests keep the default.
  void addEntry(const std::string& username, const std::string& fach, int tag = 1) {
    server_->admin("POST", "/__admin/vertretungsplan",
                   {{"username", username},
                    {"add",
                     {{"tag", tag},
                      {"stunde", "7"},
                      {"fach", fach},
                      {"raum", "A 007"},
                      {"text", "Zusätzliche Vertretung"},
                      {"entfall", false}}}});
  }

  // An entry counts as added when it has the given subject and the text that addEntry sets, and
  // only tag1 is searched.
  static bool hasAddedEntry(const VertretungsplanResult& plan, const std::string& fach) {
    const auto& list = plan.tag1.vertretungen;
    return std::any_of(list.begin(), list.end(), [&](const VertretungModel& v) {
      return v.fach == fach && v.text == "Zusätzliche Vertretung";
    });
  }

  // Both are created in SetUpTestSuite and stay null until then.
  static testing::NotificationBus* bus_;
  static testing::DevserverProcess* server_;
  fs::path dataHome_;
  fs::path documents_;
  std::shared_ptr<platform::GioNotifications> notifications_;
  std::shared_ptr<platform::SystemdUserTasks> tasks_;
};

testing::NotificationBus* BackgroundTest::bus_ = nullptr;
testing::DevserverProcess* BackgroundTest::server_ = nullptr;

// The first notification is new (replacesId 0); sending again with the handler's same id must
// carry the id the daemon returned, which notifications() makes sure has arrived.
TEST_F(BackgroundTest, NotificationCarriesIdChannelActionAndDesktopEntry) {
  NotificationHandler handler(*notifications_);
  // With the private bus daemon running, notifications are expected to be allowed.
  EXPECT_TRUE(await(handler.checkIfNotificationAllowed()));
  handler.displayNewVertretungsplanAvailable();
  auto first = notifications(1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].summary, kTitle);
  EXPECT_EQ(first[0].body, kBody);
  EXPECT_EQ(first[0].desktopEntry, kAppId);
  // The category is the app id followed by ".Pennalo_Channel".
  EXPECT_EQ(first[0].category, std::string(kAppId) + ".Pennalo_Channel");
  EXPECT_NE(std::find(first[0].actions.begin(), first[0].actions.end(), "default"),
            first[0].actions.end());
  EXPECT_EQ(first[0].replacesId, 0u);

  // The same id again replaces the shown notification.
  handler.displayNewVertretungsplanAvailable("tim.kaiser");
  // notifications(2) returns every call so far, so both[1] is the second send.
  auto both = notifications(2);
  ASSERT_EQ(both.size(), 2u);
  // With a username the title names the account, while the call without one used kTitle.
  EXPECT_EQ(both[1].summary, "Vertretungsplanänderung für tim.kaiser!");
  EXPECT_NE(both[1].replacesId, 0u);
}

// A freedesktop service tells only the sender about a click: the sender
// passes it on to the app as the app's own action, over D-Bus.
TEST_F(BackgroundTest, ClickOnAFreedesktopNotificationRunsTheActionOnTheApp) {
  // Turns on the daemon's "actions" capability for this test only; the destructor resets it even
  // when an ASSERT ends the test early.
  struct Capabilities {
    Capabilities() { bus_->setCapabilities({"body", "actions"}); }
    ~Capabilities() { bus_->setCapabilities({}); }
  } withActions;
  // The app as the launcher exports it: its id on the bus, "open-route".
  constexpr const char* kClickAppId = "com.quendrel.pennalo.KlickTest";
  // An id different from kAppId, so this registered app does not clash with the fixture's sender.
  GApplication* app = g_application_new(kClickAppId, G_APPLICATION_DEFAULT_FLAGS);
  GSimpleAction* action = g_simple_action_new("open-route", G_VARIANT_TYPE_STRING);
  std::vector<std::string> opened;
  // The unary + turns the capture-less lambda into a plain function pointer for G_CALLBACK; each
  // activation appends its string parameter to `opened`.
  g_signal_connect(action, "activate",
                   G_CALLBACK(+[](GSimpleAction*, GVariant* route, gpointer out) {
                     static_cast<std::vector<std::string>*>(out)->push_back(
                         g_variant_get_string(route, nullptr));
                   }),
                   &opened);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
  // Registering exports the app and its "open-route" action on the bus; the ASSERT stops the test
  // before anything is sent if this fails.
  ASSERT_TRUE(g_application_register(app, nullptr, nullptr));

  auto sender = std::make_shared<platform::GioNotifications>(kClickAppId);
  NotificationHandler handler(*sender);
  handler.displayNewVertretungsplanAvailable();
  notifications(1);
  // The id the daemon gave the notification just shown.
  std::uint32_t shown = bus_->lastNotificationId();
  // A click on another notification (not this sender's) is not passed on.
  bus_->emit("ActionInvoked", "us", g_variant_new("(us)", shown + 100, "default"));
  bus_->emit("ActionInvoked", "us", g_variant_new("(us)", shown, "default"));
  // Returns once the click is answered (the notification is no longer there
  // to be clicked).
  sender->waitWhileClickable(std::chrono::seconds(30));
  // Exactly one route: the foreign click was ignored and the real one reached the app's action
  // once, with "/vertretungsplan" as its target.
  EXPECT_EQ(opened, std::vector<std::string>{"/vertretungsplan"});

  g_object_unref(action);
  g_object_unref(app);
}

// GNOME Shell activates the action itself: the notification goes to it,
// with the app id and the action, and not to the freedesktop service.
TEST_F(BackgroundTest, WithGnomesServiceTheNotificationCarriesTheAppAction) {
  // While this object exists, the sender delivers to it instead of the freedesktop daemon.
  testing::GtkNotificationService shell;
  auto sender = std::make_shared<platform::GioNotifications>(kAppId);
  NotificationHandler handler(*sender);
  handler.displayNewVertretungsplanAvailable("tim.kaiser");
  // Flushes the sender so the shell has received the notification before added() is read.
  sender->flush();
  auto added = shell.added();
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].appId, kAppId);
  EXPECT_EQ(added[0].id, NotificationHandler::kNotificationId);
  EXPECT_EQ(added[0].title, "Vertretungsplanänderung für tim.kaiser!");
  EXPECT_EQ(added[0].body, kBody);
  // The same action and target that the click test exports and expects, so a click on the shell
  // opens the same route.
  EXPECT_EQ(added[0].defaultAction, "app.open-route");
  EXPECT_EQ(added[0].defaultActionTarget, "/vertretungsplan");
  // The freedesktop daemon received nothing.
  EXPECT_EQ(bus_->notifyCount(), 0);
  // Nothing waits for a click: the shell answers it.
  sender->waitWhileClickable(std::chrono::minutes(10));
}

// prepare() caches the baseline, addEntry changes the devserver's plan, and the wake-up sees the
// difference.
TEST_F(BackgroundTest, OneChangedAccountGetsOneNotificationAndTheNewPlanIsCached) {
  auto users = prepare({{"tim.kaiser"}});
  addEntry("tim.kaiser", "M");
  EXPECT_TRUE(wakeUp());
  auto calls = notifications(1);
  // A single changed account gets the plain title kTitle without a username.
  EXPECT_EQ(summaries(calls), std::vector<std::string>{kTitle});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].body, kBody);
  // The wake-up replaced the cached baseline with the plan it fetched.
  auto cached = cachedPlan(users[0]);
  ASSERT_TRUE(cached);
  EXPECT_TRUE(hasAddedEntry(*cached, "M"));

  // The next wake-up compares with the new plan: nothing changed since.
  bus_->clearCalls();
  EXPECT_TRUE(wakeUp());
  // Lets any Notify still on its way reach the daemon before checking that none came.
  testing::drainLoop();
  EXPECT_TRUE(bus_->notifyCalls().empty());
}

// With two changed accounts each title names its account, in the order the accounts were prepared.
TEST_F(BackgroundTest, TwoChangedAccountsGetOneTitledNotificationEach) {
  prepare({{"tim.kaiser"}, {"lena.berger"}});
  addEntry("tim.kaiser", "D");
  addEntry("lena.berger", "M");
  EXPECT_TRUE(wakeUp());
  auto calls = notifications(2);
  EXPECT_EQ(summaries(calls),
            (std::vector<std::string>{"Vertretungsplanänderung für tim.kaiser!",
                                      "Vertretungsplanänderung für lena.berger!"}));
  ASSERT_EQ(calls.size(), 2u);
  // Each send replaces the one before it, so only one notification is shown at a time.
  EXPECT_NE(calls[1].replacesId, 0u) << "the second replaces the first";
}

TEST_F(BackgroundTest, DisabledCheckSendsNoRequest) {
  // The plan is cached but the check is off.
  prepare({{"tim.kaiser", true, /*checkVertretungsplan=*/false}});
  addEntry("tim.kaiser", "M");
  // prepare() itself fetched the plan, so the request log is cleared to count only the wake-up's
  // requests.
  server_->admin("DELETE", "/__admin/requests");
  EXPECT_TRUE(wakeUp());
  EXPECT_EQ(server_->requestCount("/vertretungsplan"), 0);
  testing::drainLoop();
  EXPECT_TRUE(bus_->notifyCalls().empty());
}

TEST_F(BackgroundTest, WithoutCachedPlanNothingIsShownOrStored) {
  // Without a baseline the wake-up neither notifies nor caches, so cachedPlan stays nullopt
  // afterwards.
  auto users = prepare({{"tim.kaiser", /*cachePlan=*/false}});
  addEntry("tim.kaiser", "M");
  EXPECT_TRUE(wakeUp());
  testing::drainLoop();
  EXPECT_TRUE(bus_->notifyCalls().empty());
  EXPECT_FALSE(cachedPlan(users[0]));
}

TEST_F(BackgroundTest, LostEntriesAreCachedWithoutNotification) {
  auto users = prepare({{"tim.kaiser"}});
  // Precondition: the devserver's first plan has entries on tag1, otherwise clearing it would
  // change nothing.
  ASSERT_FALSE(cachedPlan(users[0])->tag1.vertretungen.empty());
  // Removes every entry of this user's plan.
  server_->admin("POST", "/__admin/vertretungsplan", {{"username", "tim.kaiser"}, {"clear", true}});
  EXPECT_TRUE(wakeUp());
  testing::drainLoop();
  EXPECT_TRUE(bus_->notifyCalls().empty());
  auto cached = cachedPlan(users[0]);
  ASSERT_TRUE(cached);
  // All three days are cached empty: lost entries update the cache but do not notify.
  EXPECT_TRUE(cached->tag1.vertretungen.empty());
  EXPECT_TRUE(cached->tag2.vertretungen.empty());
  EXPECT_TRUE(cached->tag3.vertretungen.empty());
}

TEST_F(BackgroundTest, ChangeOutsideThePersonalSubjectsIsCachedWithoutNotification) {
  // BIO is one of lena.berger's other courses, not hers.
  auto users = prepare({{"lena.berger"}});
  addEntry("lena.berger", "BIO");
  EXPECT_TRUE(wakeUp());
  testing::drainLoop();
  EXPECT_TRUE(bus_->notifyCalls().empty());
  auto cached = cachedPlan(users[0]);
  ASSERT_TRUE(cached);
  // The changed plan is cached even though no notification went out.
  EXPECT_TRUE(hasAddedEntry(*cached, "BIO"));
}

TEST_F(BackgroundTest, OtherTasksDoNothing) {
  prepare({{"tim.kaiser"}});
  addEntry("tim.kaiser", "M");
  server_->admin("DELETE", "/__admin/requests");
  // Only the wachtolo task checks plans; kPennaloTask and an unknown name still return true
  // without any request.
  for (const char* task : {BackgroundHandler::kPennaloTask, "unbekannt"}) {
    EXPECT_TRUE(wakeUp(task)) << task;
  }
  EXPECT_EQ(server_->requestCount("/vertretungsplan"), 0);
  testing::drainLoop();
  EXPECT_TRUE(bus_->notifyCalls().empty());
}

// "iOSPerformFetch": one systemd-run per account, each the same argument
// vector (one unique unit, 75 minutes, wanting the network), and no check.
// systemctl and systemd-run are a small program here that writes down its
// arguments: the test machine has no user manager.
TEST_F(BackgroundTest, IosPerformFetchSchedulesOneLaterCheckPerAccount) {
  fs::path bin = testing::freshDirectory("bin");
  fs::path log = bin / "calls";
  {
    // One line per call: the program's name and its arguments, each ended
    // by a unit separator, appended in one write (two calls run at once).
    std::ofstream script(bin / "record");
    // The script joins its own basename and each argument, every one ended by \037, and appends
    // the line in a single printf.
    script << "#!/bin/sh\nline=$(printf '%s\\037' \"$(basename \"$0\")\" \"$@\")\n"
           << "printf '%s\\n' \"$line\" >> '" << log.string() << "'\n";
  }
  // owner_all includes the execute bit, so the script can run.
  fs::permissions(bin / "record", fs::perms::owner_all);
  // Both names are symlinks to one script, so the basename of $0 tells the two programs apart in
  // the log.
  fs::create_symlink(bin / "record", bin / "systemctl");
  fs::create_symlink(bin / "record", bin / "systemd-run");
  platform::SystemdUserTasks::Settings taskSettings;
  taskSettings.unitDirectory = testing::freshDirectory("units");
  // A runner path with a space checks that it is passed as a single argument.
  taskSettings.runner = "/opt/pennalo app/pennalo_background";
  taskSettings.systemctl = (bin / "systemctl").string();
  taskSettings.systemdRun = (bin / "systemd-run").string();
  tasks_ = std::make_shared<platform::SystemdUserTasks>(taskSettings);
  // Splits each log line at \037; since every field ends with one, the empty rest after the last
  // separator is not added.
  auto calls = [&] {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      out.emplace_back();
      std::size_t begin = 0;
      for (std::size_t end; (end = line.find('\037', begin)) != std::string::npos; begin = end + 1)
        out.back().push_back(line.substr(begin, end - begin));
    }
    return out;
  };

  // Without accounts nothing is started, not even the user manager asked.
  EXPECT_TRUE(wakeUp(BackgroundHandler::kIosPerformFetchTask));
  // No accounts: neither program ran, so the log was never created.
  EXPECT_FALSE(fs::exists(log));

  prepare({{"tim.kaiser"}, {"lena.berger"}});
  addEntry("tim.kaiser", "M");
  server_->admin("DELETE", "/__admin/requests");
  EXPECT_TRUE(wakeUp(BackgroundHandler::kIosPerformFetchTask));
  // Each account is expected to cause one systemctl call asking for the Version property and one
  // systemd-run call.
  const std::vector<std::string> probe = {"systemctl", "--user", "--quiet", "show",
                                          "--property=Version"};
  // --on-active=4500 is 4500 s / 60 = 75 minutes; the unit is named after the task, and the task
  // is passed to the runner as its argument.
  const std::vector<std::string> run = {"systemd-run",
                                        "--user",
                                        "--quiet",
                                        "--unit=com.quendrel.wachtolo",
                                        "--on-active=4500",
                                        "--property=Wants=network-online.target",
                                        "--property=After=network-online.target",
                                        "--",
                                        "/opt/pennalo app/pennalo_background",
                                        "com.quendrel.wachtolo"};
  // The two schedules are started without waiting, so their calls interleave.
  auto made = calls();
  // Sorting makes the check independent of interleaving; "systemctl" sorts before "systemd-run"
  // because 'c' < 'd', so both probes come first.
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::vector<std::string>>{probe, probe, run, run}));
  // Scheduling performs no check: the plan was never requested.
  EXPECT_EQ(server_->requestCount("/vertretungsplan"), 0);
  testing::drainLoop();
  EXPECT_TRUE(bus_->notifyCalls().empty());
}

TEST_F(BackgroundTest, RunnerAnswersFalseAtOnceWhileTheForegroundHoldsTheBoxes) {
  auto users = prepare({{"tim.kaiser"}});
  addEntry("tim.kaiser", "M");
  // The file bytes before the runner is started, to show afterwards that it wrote nothing.
  auto before = snapshot(documents_);
  {
    // The foreground keeps its boxes open for its whole run.
    box::BoxStore foreground;
    await(foreground.init(documents_));
    Storage storage(foreground);
    // Precondition: the foreground store is open and reads the single prepared account.
    ASSERT_EQ(await(storage.getUsers()).size(), 1u);
    // runRunner blocks until the runner exits, and the foreground closes only afterwards, so a
    // runner waiting for the boxes would never return.
    RunnerExit run = runRunner({BackgroundHandler::kWachtoloTask}, dataHome_);
    // Exit status 1 stands for the result false.
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    await(foreground.closeAll());
  }
  // The runner left every file as it was.
  EXPECT_EQ(snapshot(documents_), before);
  testing::drainLoop();
  EXPECT_TRUE(bus_->notifyCalls().empty());
}

TEST_F(BackgroundTest, RunnerWithoutAccountsAnswersTrueAndLoadsNoToolkit) {
  RunnerExit run = runRunner({BackgroundHandler::kWachtoloTask}, dataHome_);
  // With no accounts the runner exits 0 (true); with no arguments at all it exits 2.
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_EQ(runRunner({}, dataHome_).exitStatus, 2);

  // Nothing it loads pulls in GTK or WebKit.
  const char* argv[] = {"ldd", PENNALO_BACKGROUND_EXE, nullptr};
  char* out = nullptr;
  // G_SPAWN_SEARCH_PATH finds ldd through PATH, and its stdout is captured in `out`.
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                           nullptr, &out, nullptr, nullptr, nullptr));
  std::string libraries = out ? out : "";
  g_free(out);
  // This positive check shows the ldd output is real, so the absence checks below cannot pass on
  // empty output.
  EXPECT_NE(libraries.find("libgio-2.0"), std::string::npos) << libraries;
  for (const char* ui : {"libgtk", "libgdk", "libwebkit", "libpennalo_app"})
    EXPECT_EQ(libraries.find(ui), std::string::npos) << ui << " in\n" << libraries;
}

// ---- the systemd user units --------------------------------------------

TEST(SystemdUnits, ArgumentsAreQuotedLiterally) {
  // Each argument is wrapped in double quotes, a quote or backslash gets a backslash in front, and
  // % and $ are doubled; an empty argument becomes "".
  struct Row {
    std::string in, out;
  } rows[] = {
      {"/usr/bin/pennalo_background", "\"/usr/bin/pennalo_background\""},
      {"/home/a b/pennalo", "\"/home/a b/pennalo\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"100%", "\"100%%\""},
      {"$HOME", "\"$$HOME\""},
      {"", "\"\""},
  };
  for (const Row& r : rows) EXPECT_EQ(platform::systemdQuote(r.in), r.out) << r.in;
  // A newline throws invalid_argument, so an argument cannot add a line of its own to a unit file.
  EXPECT_THROW(platform::systemdQuote("a\nExecStart=/bin/evil"), std::invalid_argument);
}

TEST(SystemdUnits, WritingTheSameUnitsTwiceLeavesTheSameFiles) {
  platform::PeriodicUnitSpec spec;
  spec.description = "Pennalo: Vertretungsplan im Hintergrund prüfen";
  spec.command = {"/opt/pennalo app/pennalo_background", "com.quendrel.wachtolo"};
  spec.condition = {"/opt/pennalo app/pennalo_background", "--network-available"};
  fs::path dir = testing::freshDirectory("units") / "systemd" / "user";
  std::string service = platform::serviceUnitText(spec);
  std::string timer = platform::timerUnitText(spec, "pennalo-background.service");
  EXPECT_TRUE(platform::writeUnitFile(dir / "pennalo-background.service", service));
  EXPECT_TRUE(platform::writeUnitFile(dir / "pennalo-background.timer", timer));
  auto first = snapshot(dir);
  // A second write of identical content returns false and leaves the bytes unchanged, while the
  // first writes returned true.
  EXPECT_FALSE(platform::writeUnitFile(dir / "pennalo-background.service", service));
  EXPECT_FALSE(platform::writeUnitFile(dir / "pennalo-background.timer", timer));
  EXPECT_EQ(snapshot(dir), first);
  // Exactly the two unit files are there.
  EXPECT_EQ(first.size(), 2u);

  // ExecStart lists the command with each argument quoted by the rules above, the space inside the
  // path kept.
  EXPECT_NE(service.find("ExecStart=\"/opt/pennalo app/pennalo_background\" "
                         "\"com.quendrel.wachtolo\"\n"),
            std::string::npos)
      << service;
  EXPECT_NE(service.find("ExecCondition=\"/opt/pennalo app/pennalo_background\" "
                         "\"--network-available\"\n"),
            std::string::npos);
  EXPECT_NE(service.find("After=network-online.target\n"), std::string::npos);
  // The timer repeats 15 minutes after the service last ran, with up to 60 s of random delay, and
  // is enabled through timers.target.
  for (const char* line : {"OnUnitActiveSec=15min\n", "RandomizedDelaySec=60s\n",
                           "Unit=pennalo-background.service\n", "WantedBy=timers.target\n"})
    EXPECT_NE(timer.find(line), std::string::npos) << line;
}

TEST(SystemdUnits, WithoutUserManagerNothingIsRegistered) {
  // No private socket and no systemd on the (private) session bus.
  fs::path runtime = testing::freshDirectory("runtime");
  // The runtime directory and the session bus address both point into an empty directory, so
  // neither a systemd socket nor a bus exists there.
  g_setenv("XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
  g_setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (runtime / "bus").string()).c_str(), TRUE);
  platform::SystemdUserTasks::Settings settings;
  settings.unitDirectory = testing::freshDirectory("units") / "systemd" / "user";
  settings.runner = "/opt/pennalo/pennalo_background";
  platform::SystemdUserTasks tasks(settings);
  // Each registration answers false when the user manager cannot be reached.
  EXPECT_FALSE(await(tasks.userManagerReachable()));
  EXPECT_FALSE(
      await(tasks.registerPeriodicTask("com.quendrel.wachtolo", std::chrono::minutes(15))));
  EXPECT_FALSE(await(tasks.registerOneOffTask("com.quendrel.wachtolo", "com.quendrel.wachtolo",
                                              std::chrono::seconds(4500))));
  // A failed registration leaves the unit directory uncreated.
  EXPECT_FALSE(fs::exists(settings.unitDirectory));
  // With nothing registered, cancelAll still returns true.
  EXPECT_TRUE(await(tasks.cancelAll()));
}

}  // namespace
}  // namespace pennalo
