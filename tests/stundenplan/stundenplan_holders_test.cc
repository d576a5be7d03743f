// The timetable's holders over a real box store and a real HTTPS server on
// loopback: the download with its cache and its Untis sign-in prompt, the
// reference lists, the PDF saved through the real file-saving plug-in, the
// lookups, the pairing of lessons with substitution entries and the choice
// of the first tab.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/extensions/reference_lookup.h"
#include "data/extensions/schulstunde_extension.h"
#include "data/state/faecher/faecher_cubit.h"
#include "data/state/room/room_cubit.h"
#include "data/state/stundenplan/stundenplan_cubit.h"
#include "data/state/stundenplan_pdf/stundenplan_pdf_cubit.h"
#include "data/state/teacher/teacher_cubit.h"
#include "data/state/user/user_cubit.h"
#include "file_saver/file_saver_plugin.h"
#include "platform/files/file_saver.h"
#include "stundenplan_fixture.h"
#include "ui/screens/stundenplan/stundenplan_screen.h"

namespace pennalo::stundenplan_testing {
namespace {

namespace fs = std::filesystem;
using journey::Recorder;
using pennalo::testing::await;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Turns a subjects state into a short string for the Recorder: "Loaded(n)" with n the list size,
// "Initial", or "?" for any other state, so an unexpected state still shows up readably in a
// failed match.
std::string describeFaecher(const FaecherState& s) {
  if (s.is<FaecherLoaded>())
    return "Loaded(" + std::to_string(s.as<FaecherLoaded>().list.size()) + ")";
  return s.is<FaecherInitial>() ? "Initial" : "?";
}
std::string describeTeacher(const TeacherState& s) {
  if (s.is<TeacherLoaded>())
    return "Loaded(" + std::to_string(s.as<TeacherLoaded>().list.size()) + ")";
  return s.is<TeacherInitial>() ? "Initial" : "?";
}
std::string describeRoom(const RoomState& s) {
  if (s.is<RoomLoaded>()) return "Loaded(" + std::to_string(s.as<RoomLoaded>().list.size()) + ")";
  return s.is<RoomInitial>() ? "Initial" : "?";
}

// Builds the timetable holder over the fixture's box store and HTTPS server; create() can run
// again within one test to rebuild the client and both holders, for example against another peer.
class StundenplanHoldersTest : public StundenplanFixture {
 protected:
  // The user holder is built before the timetable holder because the timetable holder is
  // constructed from the client, the user holder and the store; a second call replaces all three,
  // so the tests close the old timetable holder first.
  void create(Peer peer = Peer::server) {
    client_ = makeClient(peer);
    user_ = std::make_unique<UserCubit>(*storage_);
    stundenplan_ = std::make_unique<StundenplanCubit>(*client_, *user_, *storage_);
  }
  // Waits for pending asynchronous work in the body, before the members (holders and client) are
  // destroyed, so no queued step runs against a destroyed holder.
  ~StundenplanHoldersTest() override { pennalo::testing::waitUntilQuiet(); }

  // Counts only the timetable requests among all recorded ones; each comparison adds 1 or 0.
  std::size_t timetableRequests() const {
    std::size_t n = 0;
    for (const auto& r : server_.requests()) n += r.path == kTimetablePath;
    return n;
  }
  // Reads back the week cached for anna through the store; an empty optional means nothing was
  // cached.
  std::optional<StundenplanResult> cached() {
    return await(storage_->getCachedStundenplan(anna()));
  }

  std::unique_ptr<PennaloApiV3> client_;
  std::unique_ptr<UserCubit> user_;
  std::unique_ptr<StundenplanCubit> stundenplan_;
};

// Signing in starts the download: Downloading, then Downloaded with the lesson ids in order, the
// token of the account on the request, the same week in the cache, an empty Wednesday and nothing
// sent to crash reporting.
TEST_F(StundenplanHoldersTest, SignInDownloadsSortsAndCachesTheWeek) {
  create();
  Recorder<StundenplanState> states(*stundenplan_, describeStundenplan);
  await(user_->login(anna()));
  EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", "Downloaded[101,102,103,104,105]"));
  ASSERT_EQ(server_.requests().back().header("authorization"), "Bearer tok-anna");
  auto copy = cached();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->stundenplan, stundenplan_->state()->as<StundenplanDownloaded>().stundenplan);
  EXPECT_TRUE(copy->stundenplan.mittwoch.empty());
  EXPECT_THAT(reported_, IsEmpty());
}

// Two ways to end in UntisLoginRequired: a user flagged untisRequired gets no request at all, and
// a 500 naming unknown credentials gets one request.
TEST_F(StundenplanHoldersTest, UntisSignInIsAskedForInsteadOfATimetable) {
  struct Row {
    const char* name;
    bool untisRequired;
    testing::CannedReply reply;
    std::size_t requests;
  };
  const Row rows[] = {
      {"untisRequired", true, testing::jsonReply(200, weekJson().dump()), 0},
      {"unknown credentials", false,
       testing::jsonReply(500, R"({"error":"Unbekannte Anmeldedaten."})"), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears the request log so that each row's count starts at zero.
    server_.clearRequests();
    create();
    timetableReply_ = row.reply;
    Recorder<StundenplanState> states(*stundenplan_, describeStundenplan);
    PennaloUser user = anna();
    user.untisRequired = row.untisRequired;
    await(user_->login(user));
    // Without a request there is no Downloading state, so the first row waits for 1 state and the
    // second for 2 (Downloading, then UntisLoginRequired).
    const auto& seen = states.waitFor(row.requests == 0 ? 1 : 2);
    EXPECT_EQ(seen.back(), "UntisLoginRequired");
    EXPECT_EQ(timetableRequests(), row.requests);
    // Closes this holder before the next row's create() replaces it.
    stundenplan_->close();
  }
}

TEST_F(StundenplanHoldersTest, OfflineUsesTheCacheAndWithoutOneTriesTheServer) {
  // Without a copy, offline: the server is asked (and is down here).
  create(Peer::down);
  {
    Recorder<StundenplanState> states(*stundenplan_, describeStundenplan);
    // Signed in offline with nothing cached, the holder still asks the server; Peer::down turns
    // that into a NetworkConnectionError.
    await(user_->login(anna(), /*offline=*/true));
    EXPECT_THAT(states.waitFor(2),
                ElementsAre("Downloading", "DownloadError(NetworkConnectionError)"));
  }
  // With a copy, offline: no request at all.
  await(storage_->cacheStundenplan(anna(), StundenplanResult::parseJson(weekJson())));
  // The second holder talks to a live server, so a request would be counted; zero requests below
  // shows the cached week was used.
  stundenplan_->close();
  create();
  Recorder<StundenplanState> states(*stundenplan_, describeStundenplan);
  await(user_->login(anna(), /*offline=*/true));
  EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", "Downloaded[101,102,103,104,105]"));
  EXPECT_EQ(timetableRequests(), 0u);
}

TEST_F(StundenplanHoldersTest, AReplyOfTheWrongShapeEndsInAnErrorAndKeepsTheCache) {
  // The cache is filled first so every row can check that a failed download leaves it as it is.
  await(storage_->cacheStundenplan(anna(), StundenplanResult::parseJson(weekJson())));
  Json missingDay = weekJson();
  missingDay.erase("freitag");
  Json badLesson = weekJson();
  // Drops roomID from the first Monday lesson, so one lesson of an otherwise complete week is
  // malformed.
  badLesson["montag"][0].erase("roomID");
  struct Row {
    std::string body;
    const char* state;
    std::size_t reports;  // parse errors sent to crash reporting
  };
  const Row rows[] = {
      {missingDay.dump(), "DownloadError(UnknownServerResponseError)", 1},
      {badLesson.dump(), "DownloadError(UnknownServerResponseError)", 1},
      {"[]", "DownloadError(UnknownServerResponseError)", 1},
      // Not JSON at all: the client already fails the call.
      {"kein JSON",
       "DownloadError(UnknownError:Unbekannter Fehler. Bitte versuche es später erneut.)", 0},
  };
  // The first download succeeds and stores the server's week; the loop waits for that before the
  // failing replies are served.
  create();
  await(user_->login(anna()));
  pennalo::testing::runLoopUntil(
      [&] { return stundenplan_->state()->is<StundenplanDownloaded>(); });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body.substr(0, 40));
    // Lets earlier work settle before reported_ is cleared, so a late report is not counted
    // against this row.
    pennalo::testing::waitUntilQuiet();
    reported_.clear();
    timetableReply_ = testing::jsonReply(200, row.body);
    Recorder<StundenplanState> states(*stundenplan_, describeStundenplan);
    await(stundenplan_->download());
    EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", row.state));
    EXPECT_EQ(reported_.size(), row.reports);
    ASSERT_TRUE(cached());
    // Five Monday lessons means the cached week is still the complete one.
    EXPECT_EQ(cached()->stundenplan.montag.size(), 5u);
  }
  // Other failures leave the cache alone as well.
  timetableReply_ =
      testing::jsonReply(500, R"({"error":"Untis funktioniert gerade nicht korrekt."})");
  // An error reply from the server is not a parse error, and it too must leave the cache
  // untouched.
  await(stundenplan_->download());
  EXPECT_TRUE(stundenplan_->state()->is<StundenplanDownloadError>());
  EXPECT_EQ(cached()->stundenplan.montag.size(), 5u);
}

// The subject, teacher and room holders follow the user holder: each sign-in resets them, then
// publishes whatever lists the account carries.
TEST_F(StundenplanHoldersTest, ReferenceHoldersPublishTheAccountsListsAtEverySignIn) {
  // Only a user holder is built here; the reference holders take it directly.
  user_ = std::make_unique<UserCubit>(*storage_);
  FaecherCubit faecher(*user_);
  TeacherCubit teacher(*user_);
  RoomCubit room(*user_);
  Recorder<FaecherState> f(faecher, describeFaecher);
  Recorder<TeacherState> t(teacher, describeTeacher);
  Recorder<RoomState> r(room, describeRoom);
  await(user_->login(anna()));
  PennaloUser without = anna();
  without.username = "ben";
  // Subjects and teachers are absent, while rooms are present but empty, which is why only the
  // room holder ends in Loaded(0).
  without.subjects.reset();
  without.teachers.reset();
  without.rooms = std::vector<RoomModel>{};
  await(user_->login(without));
  // Anna carries 4 subjects, 2 teachers and 2 rooms; ben's sign-in brings the holders back to
  // Initial.
  EXPECT_THAT(f.waitFor(3), ElementsAre("Initial", "Loaded(4)", "Initial"));
  EXPECT_THAT(t.waitFor(3), ElementsAre("Initial", "Loaded(2)", "Initial"));
  EXPECT_THAT(r.waitFor(4), ElementsAre("Initial", "Loaded(2)", "Initial", "Loaded(0)"));
  faecher.close();
  teacher.close();
  room.close();
}

// Known id 2 finds its entry; ids 0, 7, -1 and 99 match nothing and yield the placeholder with id
// -1, as does any id in an empty list.
TEST(StundenplanLookupTest, UnknownIdsYieldThePlaceholders) {
  PennaloUser user = anna();
  EXPECT_EQ(findSubject(*user.subjects, 2).name, "D");
  EXPECT_EQ(findTeacher(*user.teachers, 2).lastName, "Hofmann");
  EXPECT_EQ(findRoom(*user.rooms, 2).name, "A104");
  for (std::int64_t id : {0, 7, -1, 99}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(findSubject(*user.subjects, id), (SubjectModel{-1, "Unbekannt", "Unbekanntes Fach"}));
    EXPECT_EQ(findTeacher(*user.teachers, id),
              (TeacherModel{-1, "Unbekannt", "Unbekannte Lehrkraft"}));
    EXPECT_EQ(findRoom(*user.rooms, id), (RoomModel{-1, "Unbekannt", "Unbekannter Raum"}));
    EXPECT_EQ(findRoom({}, id).longName, "Unbekannter Raum");
  }
}

TEST(StundenplanPairingTest, LessonsPairWithTheFirstEntryOfTheirPersonalSubjectThatDay) {
  StundenplanModel week = StundenplanResult::parseJson(weekJson()).stundenplan;
  VertretungsplanResult full = plan();
  // Holds both the full plan and the plan filtered to anna's personal subjects.
  VertretungsplanDownloaded downloaded(full, full.filterBySubjects(anna().personalSubjects), false);
  UserLoggedIn signedIn(anna(), false, false);
  struct Row {
    const char* name;
    SchulstundeModel lesson;
    // The entry's fach/raum/entfall, or "" for none.
    std::string expected;
  };
  // Reduces a paired entry to "fach/raum", with "/entfall" appended when cancelled, and to "" when
  // nothing pairs.
  auto describe = [](const std::optional<VertretungModel>& v) {
    if (!v) return std::string();
    return v->fach + "/" + v->raum + (v->entfall ? "/entfall" : "");
  };
  const Row rows[] = {
      {"cancelled, first lesson of M", week.montag[0], "M/---/entfall"},
      {"same entry for the second M", week.montag[1], "M/---/entfall"},
      {"room change", week.montag[2], "D/B201"},
      // The plan lists PH, but the subject is not the student's.
      {"not a personal subject", week.montag[3], ""},
      {"cancelled without room", week.montag[4], "E//entfall"},
      {"a day without entries", week.dienstag[0], ""},
  };
  // Each lesson is looked up against the signed-in user and the downloaded plan.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(describe(searchVertretung(row.lesson, signedIn, downloaded)), row.expected);
  }
  // No plan, nobody signed in, no personal subjects: nothing pairs.
  EXPECT_FALSE(searchVertretung(week.montag[0], signedIn, VertretungsplanDownloading()));
  // With nobody signed in, nothing pairs even though a plan is there.
  EXPECT_FALSE(searchVertretung(week.montag[0], UserInitial(), downloaded));
  PennaloUser noSubjects = anna();
  noSubjects.personalSubjects.reset();
  VertretungsplanDownloaded unfiltered(full, full, false);
  // Without personal subjects nothing pairs, even against the unfiltered plan.
  EXPECT_FALSE(
      searchVertretung(week.montag[0], UserLoggedIn(noSubjects, false, false), unfiltered));
  // A plan whose days have moved on pairs nothing on the old Monday.
  VertretungsplanResult later = full;
  // Only the first day's date changes; the lessons themselves stay the same.
  later.tag1.datum = DateTime(2026, 12, 21);
  EXPECT_FALSE(
      searchVertretung(week.montag[0], signedIn, VertretungsplanDownloaded(later, later, false)));
}

// Tabs 0 to 4 are Monday to Friday. On a weekday before 17:00 the day itself is chosen, and from
// 17:00 the next day: Wednesday 16:59 gives 2, and 17:00 gives 3. Friday from 17:00, Saturday and
// Sunday give Monday (0).
TEST(StundenplanScreenDayTest, FirstTabIsTodayOrTheNextSchoolDay) {
  struct Row {
    DateTime now;
    int tab;
  };
  const Row rows[] = {
      {DateTime(2026, 12, 16, 16, 59), 2},  // Wednesday before 17:00: Mittwoch
      {DateTime(2026, 12, 16, 17, 0), 3},   // from 17:00: Donnerstag
      {DateTime(2026, 12, 14, 0, 0), 0},    // Monday at midnight
      {DateTime(2026, 12, 18, 16, 0), 4},   // Friday afternoon
      {DateTime(2026, 12, 18, 18, 0), 0},   // Friday evening: Montag
      {DateTime(2026, 12, 19, 10, 0), 0},   // Saturday
      {DateTime(2026, 12, 20, 20, 0), 0},   // Sunday evening: Montag
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.now.toString());
    EXPECT_EQ(StundenplanScreen::chooseCurrentDay(row.now), row.tab);
  }
}

// --------------------------------------------------------------------- PDF

std::string readFile(const fs::path& path) {
  // Reads the whole file as bytes, so the content can be compared exactly with the PDF body.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Saves through the real file-saving plug-in on a real messenger, so files actually land in the
// test home's Downloads folder.
class StundenplanPdfTest : public StundenplanFixture {
 protected:
  // The plug-in is registered on the messenger before the file saver is built over it. Downloads
  // is emptied so that each test starts without files.
  StundenplanPdfTest() {
    messenger_ = pennalo_messenger_new();
    file_saver_plugin_register_with_messenger(messenger_);
    files_ = std::make_unique<platform::NativeFileSaver>(messenger_);
    client_ = makeClient();
    user_ = std::make_unique<UserCubit>(*storage_);
    pdf_ = std::make_unique<StundenplanPdfCubit>(*client_, *user_, *files_);
    fs::remove_all(downloads());
  }
  // Teardown runs in reverse order of use: pending work settles, then the PDF holder goes before
  // the file saver it was built on, and the messenger is released last.
  ~StundenplanPdfTest() override {
    pennalo::testing::waitUntilQuiet();
    pdf_.reset();
    files_.reset();
    g_object_unref(messenger_);
  }

  // Without a configured downloads directory: ~/Downloads.
  static fs::path downloads() { return pennalo::testing::testHome() / "Downloads"; }
  // Returns the sorted file names in Downloads, or none when the folder does not exist.
  static std::vector<std::string> downloaded() {
    std::vector<std::string> names;
    if (!fs::exists(downloads())) return names;
    for (const auto& e : fs::directory_iterator(downloads()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Lists the query strings of the PDF requests in the order they arrived.
  std::vector<std::string> pdfQueries() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests())
      if (r.path == kPdfPath) out.push_back(r.query);
    return out;
  }

  // Owned by the fixture and released with g_object_unref in the destructor.
  PennaloMessenger* messenger_ = nullptr;
  std::unique_ptr<platform::NativeFileSaver> files_;
  std::unique_ptr<PennaloApiV3> client_;
  std::unique_ptr<UserCubit> user_;
  std::unique_ptr<StundenplanPdfCubit> pdf_;
};

TEST_F(StundenplanPdfTest, SavesOneFileInDownloadsAndReturnsToInitial) {
  await(user_->login(anna()));
  pennalo::testing::waitUntilQuiet();
  Recorder<StundenplanPdfState> states(*pdf_, describePdf);
  // true asks for the dark design, which shows as dark=true in the query.
  await(pdf_->download(true));
  EXPECT_THAT(
      states.waitFor(3),
      ElementsAre("Downloading", "Downloaded(Stundenplan von Anna Beispiel.pdf)", "Initial"));
  EXPECT_THAT(pdfQueries(), ElementsAre("dark=true&base64=false"));
  EXPECT_EQ(readFile(downloads() / "Stundenplan von Anna Beispiel.pdf"), kPdfBytes);
  EXPECT_EQ(server_.requests().back().header("authorization"), "Bearer tok-anna");

  // A second download replaces the file.
  pdfReply_ = testing::reply(200, "application/pdf", "%PDF-1.7 neu");
  // The light design is fetched under the same file name, so a single file remains and holds the
  // new bytes.
  await(pdf_->download(false));
  EXPECT_THAT(downloaded(), ElementsAre("Stundenplan von Anna Beispiel.pdf"));
  EXPECT_EQ(readFile(downloads() / "Stundenplan von Anna Beispiel.pdf"), "%PDF-1.7 neu");
}

// Whatever the account name holds, the save must give one regular file directly in Downloads, at
// most 255 bytes long and ending in ".pdf", and must create nothing under .config/autostart.
TEST_F(StundenplanPdfTest, HostileAccountNamesStillGiveOnePlainFileInDownloads) {
  const std::string names[] = {"../../../.config/autostart/x", "..",         "a/b/c", "Zeile\nneu",
                               std::string(300, 'x'),          "/etc/passwd"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 30));
    // Emptied per name, so the count of one file applies to this name alone.
    fs::remove_all(downloads());
    PennaloUser user = anna();
    user.name = name;
    await(user_->login(user));
    pennalo::testing::waitUntilQuiet();
    await(pdf_->download());
    ASSERT_TRUE(pdf_->state()->is<StundenplanPdfInitial>());
    auto files = downloaded();
    ASSERT_EQ(files.size(), 1u);
    fs::path saved = downloads() / files[0];
    EXPECT_TRUE(fs::is_regular_file(saved));
    EXPECT_EQ(readFile(saved), kPdfBytes);
    EXPECT_LE(files[0].size(), 255u);
    EXPECT_EQ(files[0].substr(files[0].size() - 4), ".pdf");
  }
  EXPECT_FALSE(fs::exists(pennalo::testing::testHome() / ".config/autostart"));
}

// A symbolic link to another file sits at the target name. After the save the name must be a
// regular file with the PDF bytes, and the linked file must keep its text.
TEST_F(StundenplanPdfTest, ALinkPlantedAtTheTargetIsReplacedNotFollowed) {
  await(user_->login(anna()));
  pennalo::testing::waitUntilQuiet();
  fs::path victim = pennalo::testing::testHome() / "wichtig.txt";
  std::ofstream(victim) << "bleibt";
  fs::create_directories(downloads());
  fs::create_symlink(victim, downloads() / "Stundenplan von Anna Beispiel.pdf");
  await(pdf_->download());
  fs::path saved = downloads() / "Stundenplan von Anna Beispiel.pdf";
  EXPECT_FALSE(fs::is_symlink(saved));
  EXPECT_EQ(readFile(saved), kPdfBytes);
  EXPECT_EQ(readFile(victim), "bleibt");
}

// Per row: a failing download, a failing retry and a succeeding retry. That makes three requests,
// all with dark=true, because retry repeats the design of the last download.
TEST_F(StundenplanPdfTest, RetryKeepsTheDesignAndFailuresAreErrorStates) {
  await(user_->login(anna()));
  pennalo::testing::waitUntilQuiet();
  struct Row {
    const char* name;
    testing::CannedReply reply;
    const char* state;
  };
  const Row rows[] = {
      {"error reply",
       testing::jsonReply(500, R"({"error":"Untis funktioniert gerade nicht korrekt."})"),
       "DownloadError(UntisHasProblemsError)"},
      {"error page", testing::reply(502, "text/html", "<html>Bad Gateway</html>"),
       "DownloadError(UnknownServerResponseError)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears the log so that pdfQueries() sees just this row's three requests.
    server_.clearRequests();
    pdfReply_ = row.reply;
    await(pdf_->download(true));
    EXPECT_EQ(describePdf(*pdf_->state()), row.state);
    await(pdf_->retry());
    EXPECT_EQ(describePdf(*pdf_->state()), row.state);
    pdfReply_ = testing::reply(200, "application/pdf", kPdfBytes);
    await(pdf_->retry());
    EXPECT_TRUE(pdf_->state()->is<StundenplanPdfInitial>());
    EXPECT_THAT(pdfQueries(), ElementsAre("dark=true&base64=false", "dark=true&base64=false",
                                          "dark=true&base64=false"));
  }
  // The file cannot be saved (a directory stands in its place).
  fs::remove_all(downloads());
  // A directory with the file's name makes the save fail after a good download, which gives the
  // save-failed message rather than a server error.
  fs::create_directories(downloads() / "Stundenplan von Anna Beispiel.pdf");
  await(pdf_->download(false));
  ASSERT_TRUE(pdf_->state()->is<StundenplanPdfDownloadError>());
  EXPECT_EQ(pdf_->state()->as<StundenplanPdfDownloadError>().error->toClientMessage(),
            StundenplanPdfCubit::kSaveFailedMessage);
}

}  // namespace
}  // namespace pennalo::stundenplan_testing
