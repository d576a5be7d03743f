// The substitution plan's holders over a real box store and a real HTTPS
// server on loopback: the filter that follows the account's class and its
// switch, the cache written after every download and read in offline mode,
// a 200 reply that is not a plan and a cached plan that no longer parses
// (both end in a state with a way on, and the cache stays), and the day the
// dashboard picks by the clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "box/box_format.h"
#include "box/type_adapter.h"
#include "data/state/dashboard_vertretung/dashboard_vertretung_cubit.h"
#include "data/state/user/user_cubit.h"
#include "data/state/vertretungsplan/vertretungsplan_cubit.h"
#include "journey_fixture.h"
#include "plan_fixture.h"

namespace pennalo::journey {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using vertretung_testing::planJson;
using vertretung_testing::student;

constexpr const char* kPlanPath = "/api/pennalo/v3/index.php/vertretungsplan";

// The subjects of each day, "Mathe D m M PH/PH/M" ("-" for a day without
// entries).
std::string subjects(const VertretungsplanResult& plan) {
  std::string out;
  for (const VertretungsTagModel* day : {&plan.tag1, &plan.tag2, &plan.tag3}) {
    if (!out.empty()) out += "/";
    std::string entries;
    for (const auto& v : day->vertretungen) entries += (entries.empty() ? "" : " ") + v.fach;
    out += entries.empty() ? "-" : entries;
  }
  return out;
}

std::string date(const DateTime& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", d.day(), d.month(), d.year());
  return text;
}

// Downloaded states name the filter flag and the subjects of the plan the
// screen shows with that flag.
std::string describePlan(const VertretungsplanState& s) {
  if (s.is<VertretungsplanInitial>()) return "Initial";
  if (s.is<VertretungsplanDownloading>()) return "Downloading";
  if (s.is<VertretungsplanDownloaded>()) {
    const auto& d = s.as<VertretungsplanDownloaded>();
    return std::string("Downloaded(") + (d.showFiltered ? "on," : "off,") +
           subjects(d.showFiltered ? d.filteredResult : d.result) + ")";
  }
  if (s.is<VertretungsplanDownloadingError>())
    return "Error(" + errorKind(s.as<VertretungsplanDownloadingError>().error) + ")";
  return "?";
}

std::string describeDashboard(const DashboardVertretungState& s) {
  if (s.is<DashboardVertretungInitial>()) return "Initial";
  if (s.is<DashboardVertretungNoVertretung>()) return "NoVertretung";
  if (s.is<DashboardVertretungVertretung>()) {
    const auto& tag = s.as<DashboardVertretungVertretung>().tag;
    std::string entries;
    for (const auto& v : tag.vertretungen) entries += (entries.empty() ? "" : " ") + v.fach;
    return "Vertretung(" + date(tag.datum) + ":" + entries + ")";
  }
  return "?";
}

const std::string kFull = "Mathe D m M PH/PH/M";
const std::string kMine = "D M/-/M";

class VertretungsplanHoldersTest : public JourneyFixture {
 protected:
  VertretungsplanHoldersTest() : clock_(DateTime(2024, 5, 15, 10, 0)) {
    planReply_ = testing::jsonReply(200, planJson().dump());
    server_.on(kPlanPath, [this](const testing::RecordedRequest&) { return planReply_; });
  }
  ~VertretungsplanHoldersTest() override { pennalo::testing::waitUntilQuiet(); }

  // Makes the holders in the composition root's order over `peer`.
  void create(Peer peer = Peer::server) {
    dashboard_.reset();
    plan_.reset();
    user_.reset();
    client_ = makeClient(peer);
    user_ = std::make_unique<UserCubit>(*storage_);
    plan_ = std::make_unique<VertretungsplanCubit>(*client_, *user_, *storage_);
    dashboard_ = std::make_unique<DashboardVertretungCubit>(*plan_, clock_);
  }

  std::size_t planRequests() const {
    std::size_t n = 0;
    for (const auto& r : server_.requests()) n += r.path == kPlanPath;
    return n;
  }

  std::optional<VertretungsplanResult> cached(const PennaloUser& user) {
    return await(storage_->getCachedVertretungsplan(user));
  }
  // Waits until the cache write that a download started has landed.
  void waitForCache(const PennaloUser& user, const VertretungsplanResult& plan) {
    pennalo::testing::runLoopUntil([&] { return cached(user) == plan; });
  }

  FixedClock clock_;
  testing::CannedReply planReply_;
  std::unique_ptr<PennaloApiV3> client_;
  std::unique_ptr<UserCubit> user_;
  std::unique_ptr<VertretungsplanCubit> plan_;
  std::unique_ptr<DashboardVertretungCubit> dashboard_;
};

TEST_F(VertretungsplanHoldersTest, FilterFollowsTheClassAndTheSwitchFlipsIt) {
  struct Row {
    const char* klasse;
    std::vector<std::string> afterSignIn;
  };
  const Row rows[] = {
      {"JS1", {"Downloading", "Downloaded(on," + kMine + ")"}},
      {"Kursstufe JG1", {"Downloading", "Downloaded(on," + kMine + ")"}},
      {"10b", {"Downloading", "Downloaded(off," + kFull + ")"}},
      {"", {"Downloading", "Downloaded(off," + kFull + ")"}},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.klasse);
    create();
    PennaloUser user = student("s" + std::to_string(++n), row.klasse);
    Recorder<VertretungsplanState> states(*plan_, describePlan);
    Recorder<DashboardVertretungState> dashboard(*dashboard_, describeDashboard);
    await(user_->login(user));
    EXPECT_EQ(states.waitFor(2), row.afterSignIn);

    // Each press passes through Downloading; the plan itself stays the
    // unfiltered one, and the dashboard chooses again from the filtered plan
    // whatever the switch says.
    const bool on = plan_->showFiltered();
    plan_->toggleShowFiltered();
    plan_->toggleShowFiltered();
    auto flipped = [&](bool f) {
      return std::string("Downloaded(") + (f ? "on," + kMine : "off," + kFull) + ")";
    };
    EXPECT_THAT(states.waitFor(6),
                ElementsAre(row.afterSignIn[0], row.afterSignIn[1], "Downloading", flipped(!on),
                            "Downloading", flipped(on)));
    EXPECT_EQ(subjects(*plan_->plan()), kFull);
    EXPECT_THAT(dashboard.waitFor(3),
                ElementsAre("Vertretung(15.05.2024:D M)", "Vertretung(15.05.2024:D M)",
                            "Vertretung(15.05.2024:D M)"));
  }
}

TEST_F(VertretungsplanHoldersTest, ToggleWithoutAPlanAndRefreshBeforeAnySignIn) {
  create();
  Recorder<VertretungsplanState> states(*plan_, describePlan);
  plan_->toggleShowFiltered();
  EXPECT_FALSE(plan_->showFiltered());
  await(plan_->download());
  EXPECT_THAT(states.waitFor(2),
              ElementsAre("Downloading",
                          "Error(UnknownError:Unbekannter Fehler. Bitte versuche es später "
                          "erneut.)"));
  EXPECT_EQ(planRequests(), 0u);
}

TEST_F(VertretungsplanHoldersTest, EveryDownloadIsCachedAndAnOfflineSignInReadsIt) {
  const PennaloUser anna = student("anna", "JS1");
  create();
  await(user_->login(anna));
  pennalo::testing::runLoopUntil([&] { return plan_->plan().has_value(); });
  waitForCache(anna, *plan_->plan());

  // Offline with a cached plan: no request at all.
  server_.clearRequests();
  create();
  Recorder<VertretungsplanState> states(*plan_, describePlan);
  await(user_->login(anna, /*offline=*/true));
  EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", "Downloaded(on," + kMine + ")"));
  EXPECT_EQ(planRequests(), 0u);

  // A refresh always asks the server, and its copy replaces the cached one.
  planReply_ = testing::jsonReply(
      200, planJson({"16.05.2024", "17.05.2024", "21.05.2024"}, "16.05.2024 06:00").dump());
  states.states.clear();
  await(plan_->download());
  EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", "Downloaded(on," + kMine + ")"));
  EXPECT_EQ(planRequests(), 1u);
  waitForCache(anna, *plan_->plan());
  EXPECT_EQ(cached(anna)->stand, "16.05.2024 06:00");

  // Offline without a cached plan: the server is tried, and its failure shown.
  create(Peer::down);
  Recorder<VertretungsplanState> ben(*plan_, describePlan);
  await(user_->login(student("ben", "10b"), /*offline=*/true));
  EXPECT_THAT(ben.waitFor(2), ElementsAre("Downloading", "Error(NetworkConnectionError)"));
  EXPECT_THAT(reported_, IsEmpty());
}

TEST_F(VertretungsplanHoldersTest, WrongShapeReplyEndsInAnErrorWithAWayOnAndKeepsPlanAndCache) {
  const PennaloUser anna = student("anna", "10b");
  create();
  await(user_->login(anna));
  pennalo::testing::runLoopUntil([&] { return plan_->plan().has_value(); });
  const VertretungsplanResult first = *plan_->plan();
  waitForCache(anna, first);

  Recorder<VertretungsplanState> states(*plan_, describePlan);
  Recorder<DashboardVertretungState> dashboard(*dashboard_, describeDashboard);
  for (const char* body : {R"({"stand":"heute"})", R"([1,2])", R"({"cached":false,"stand":"x",
        "tag1":{"tagName":"Mo","datum":"2024-05-13","text":"","vertretungen":[]},
        "tag2":{},"tag3":{}})"}) {
    SCOPED_TRACE(body);
    states.states.clear();
    reported_.clear();
    planReply_ = testing::jsonReply(200, body);
    await(plan_->download());
    EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", "Error(UnknownServerResponseError)"));
    EXPECT_THAT(reported_, SizeIs(1));
    EXPECT_EQ(plan_->plan(), first);
    EXPECT_EQ(cached(anna), first);
  }
  EXPECT_THAT(dashboard.states, IsEmpty());

  // The retry the error view offers gets the next good reply.
  planReply_ = testing::jsonReply(200, planJson().dump());
  states.states.clear();
  await(plan_->download());
  EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", "Downloaded(off," + kFull + ")"));
}

// Writes a record into the plan box that the plan's reader refuses, the way
// an older app version or a damaged write could have left it.
struct ForeignRecord {
  std::string text;
};
class ForeignRecordAdapter : public box::TypeAdapter<ForeignRecord> {
 public:
  using TypeAdapter::TypeAdapter;
  ForeignRecord read(box::BinaryReader& reader) const override {
    return {reader.readValue().asString()};
  }
  void write(box::BinaryWriter& writer, const ForeignRecord& record) const override {
    writer.writeValue(record.text);
  }
};

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(VertretungsplanHoldersTest, UnparsableCacheFallsBackToTheServerAndStaysOnDisk) {
  {
    box::BoxStore other;
    await(other.init(dir_));
    other.registerAdapter(std::make_shared<ForeignRecordAdapter>(1));
    auto plans = await(other.openBox<ForeignRecord>(Storage::kVertretungsplanBox));
    await(plans.put("anna", ForeignRecord{R"({"stand":"alt"})"}));
    await(other.closeAll());
  }
  const auto file = dir_ / "vertretungsplan.kist";
  const std::string before = fileBytes(file);
  ASSERT_FALSE(before.empty());

  // Offline: the unreadable cache counts as none, so the server is asked.
  create();
  Recorder<VertretungsplanState> states(*plan_, describePlan);
  await(user_->login(student("anna", "JS1"), /*offline=*/true));
  EXPECT_THAT(states.waitFor(2), ElementsAre("Downloading", "Downloaded(on," + kMine + ")"));
  EXPECT_EQ(planRequests(), 1u);
  // The reader's refusal and the refused cache write went to crash
  // reporting; the file was not touched.
  EXPECT_THAT(reported_, SizeIs(2));
  EXPECT_EQ(fileBytes(file), before);

  // Without the server it ends in the error view's retry, not in a spinner.
  create(Peer::down);
  Recorder<VertretungsplanState> down(*plan_, describePlan);
  await(user_->login(student("anna", "JS1"), /*offline=*/true));
  EXPECT_THAT(down.waitFor(2), ElementsAre("Downloading", "Error(NetworkConnectionError)"));
  EXPECT_EQ(fileBytes(file), before);
}

TEST_F(VertretungsplanHoldersTest, DashboardDayFollowsTheClockWhenThePlanArrives) {
  const auto wedToFri = VertretungsplanResult::fromJson(planJson());
  const auto friToTue =
      VertretungsplanResult::fromJson(planJson({"17.05.2024", "20.05.2024", "21.05.2024"}));
  struct Row {
    DateTime now;
    const VertretungsplanResult* plan;
    const char* expected;
  };
  const Row rows[] = {
      {DateTime(2024, 5, 15, 0, 0), &wedToFri, "Vertretung(15.05.2024:Mathe D m M PH)"},
      {DateTime(2024, 5, 15, 16, 59, 59), &wedToFri, "Vertretung(15.05.2024:Mathe D m M PH)"},
      {DateTime(2024, 5, 15, 17, 0), &wedToFri, "Vertretung(16.05.2024:PH)"},
      {DateTime(2024, 5, 16, 23, 59), &wedToFri, "Vertretung(17.05.2024:M)"},
      {DateTime(2024, 5, 17, 16, 59), &friToTue, "Vertretung(17.05.2024:Mathe D m M PH)"},
      // Friday evening: tomorrow is Saturday, the plan goes on on Monday.
      {DateTime(2024, 5, 17, 17, 0), &friToTue, "NoVertretung"},
      {DateTime(2024, 5, 18, 10, 0), &friToTue, "NoVertretung"},
      {DateTime(2024, 5, 19, 18, 0), &friToTue, "Vertretung(20.05.2024:PH)"},
  };
  create();
  Recorder<DashboardVertretungState> states(*dashboard_, describeDashboard);
  std::vector<std::string> expected;
  for (const Row& row : rows) {
    clock_.set(row.now);
    dashboard_->setup(*row.plan);
    expected.push_back(row.expected);
  }
  EXPECT_EQ(states.waitFor(expected.size()), expected);
}

}  // namespace
}  // namespace pennalo::journey
