// The mascot without a display: the controller's operations, the view
// state's rules against the real asset's state machine (advanced by hand),
// and the asset format's errors.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/animation/state_machine.h"
#include "platform/animation/vector_animation.h"
#include "ui/widgets/pennalo_icon_widget_controller.h"
#include "ui/widgets/pennalo_icon_widget_state.h"

namespace pennalo {
namespace {

using animation::Artboard;
using animation::Property;
using animation::VectorAnimation;

// Loaded once per process through a function-local static and shared by every Mascot.
// PENNALO_SOURCE_DIR must name the source tree.
std::shared_ptr<const VectorAnimation> realAsset() {
  static auto asset =
      VectorAnimation::load(std::filesystem::path(std::getenv("PENNALO_SOURCE_DIR")) /
                            "assets/animations/pennaloanimation");
  return asset;
}

// A mascot view's state on its own artboard, with a clock we advance.
struct Mascot {
  // Each Mascot has its own artboard over the shared asset, so tests do not disturb one another's
  // state.
  explicit Mascot(PennaloIconWidgetValues values) : artboard(realAsset()), state(values) {}
  // _onInit binds the state to the artboard; the removal test shows it also registers a controller
  // listener. advance(0) then applies the initial inputs and state without moving time.
  void init() {
    state._onInit(artboard);
    artboard.advance(0);
  }
  // Steps in frames of 1/60 s, so run(0.3) advances about 0.3 s in roughly 18 frames.
  void run(double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60) artboard.advance(1.0 / 60);
  }
  const std::string& machineState() const { return state._stateController->stateName(); }
  // Number inputs are tried first; a boolean input reads as 1 or 0, so tests can compare both
  // kinds as numbers.
  double input(const char* name) {
    auto* n = state._stateController->findInput<animation::SMINumber>(name);
    if (n) return n->value();
    return state._stateController->findInput<animation::SMIBool>(name)->value() ? 1 : 0;
  }
  Artboard artboard;
  PennaloIconWidgetState state;
};

// The view state relies on these six inputs, with these kinds, and on the Chill resting state.
TEST(MascotAssetTest, HasTheMasterMachineWithItsInputsAndChill) {
  auto asset = realAsset();
  const auto* master = asset->stateMachine("Master");
  ASSERT_NE(master, nullptr);
  using Kind = animation::InputDefinition::Kind;
  std::vector<std::pair<std::string, Kind>> expected = {
      {"Loading Animation", Kind::boolean}, {"Progress", Kind::number},
      {"Write Username", Kind::boolean},    {"Write Password", Kind::boolean},
      {"Username chars", Kind::number},     {"Password chars", Kind::number}};
  for (auto& [name, kind] : expected) {
    auto it = std::find_if(master->inputs.begin(), master->inputs.end(),
                           [&](const auto& i) { return i.name == name; });
    ASSERT_NE(it, master->inputs.end()) << name;
    EXPECT_EQ(it->kind, kind) << name;
  }
  EXPECT_TRUE(std::any_of(master->states.begin(), master->states.end(),
                          [](const auto& s) { return s.name == "Chill"; }));
}

// Each document must throw AnimationFormatError with the path of the faulty key in its message.
// For example, an unknown node type "blob" must mention nodes[0].type. head supplies a valid
// opening, so only the key under test is wrong.
TEST(MascotAssetTest, FormatErrorsNameTheKey) {
  struct Case {
    std::string json;
    std::string mentions;
  };
  const std::string head =
      R"({"format":"pennalo-animation","version":1,"artboard":{"name":"A","width":10,"height":10},)";
  std::vector<Case> cases = {
      {"[]", "is not an object"},
      {R"({"format":"other","version":1})", "format"},
      {head + R"("nodes":[{"id":"a","type":"blob"}],"animations":[],"stateMachines":[]})",
       "nodes[0].type"},
      {head +
           R"("nodes":[{"id":"a","type":"ellipse","fill":"#zz"}],"animations":[],"stateMachines":[]})",
       "nodes[0].fill"},
      {head +
           R"("nodes":[{"id":"a","type":"path","d":"M 0 0 A 1 1"}],"animations":[],"stateMachines":[]})",
       "nodes[0].d"},
      {head +
           R"("nodes":[],"animations":[{"name":"x","duration":1,"tracks":[{"node":"q","property":"x","frames":[[0,1]]}]}],"stateMachines":[]})",
       "animations[0].tracks[0].node"},
      {head +
           R"("nodes":[],"animations":[],"stateMachines":[{"name":"M","inputs":[],"states":[{"name":"E"}],"transitions":[{"from":"E","to":"Nowhere"}]}]})",
       "stateMachines[0].transitions[0].to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      VectorAnimation::parse(c.json);
      ADD_FAILURE() << "parsed";
    } catch (const animation::AnimationFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
}

// Cubic curves: C with both control points, S mirroring the last control
// point of a C or S before it (else the current point), relative s.
TEST(MascotAssetTest, CubicPathCommands) {
  using animation::PathSegment;
  // Worked through the first case: C gives (1,2,3,4,5,6). S mirrors (3,4) about (5,6) to get
  // (7,8). s is relative to (9,10): it mirrors (7,8) about (9,10) to get (11,12), its second
  // control is (10,11), and it ends at (11,12). In the second case an L comes before the S, so the
  // first control is the current point (4,4).
  struct Case {
    const char* d;
    std::vector<std::array<double, 6>> cubics;  // x1 y1 x2 y2 x y
  };
  const Case cases[] = {
      {"M0 0 C1 2 3 4 5 6 S7 8 9 10 s1 1 2 2",
       {{1, 2, 3, 4, 5, 6}, {7, 8, 7, 8, 9, 10}, {11, 12, 10, 11, 11, 12}}},
      {"M0 0 L4 4 S5 6 7 8", {{4, 4, 5, 6, 7, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    std::vector<std::array<double, 6>> cubics;
    for (const PathSegment& s : animation::parsePathData(c.d))
      if (s.kind == PathSegment::Kind::cubic) cubics.push_back({s.x1, s.y1, s.x2, s.y2, s.x, s.y});
    EXPECT_EQ(cubics, c.cubics);
  }
}

// Five field changes give five notifications, and focusing one field unfocuses the other. submit
// clears both focuses, starts loading at progress 0, and notifies only once.
TEST(PennaloIconWidgetControllerTest, OperationsChangeFieldsAndNotifyOnce) {
  PennaloIconWidgetController c;
  int notifications = 0;
  c.addListener([&] { ++notifications; });

  c.focusUsername();
  EXPECT_TRUE(c.usernameFocused());
  EXPECT_FALSE(c.passwordFocused());
  c.writeUsernameChars(3);
  EXPECT_EQ(c.usernameChars(), 3);
  c.focusPassword();
  EXPECT_TRUE(c.passwordFocused());
  EXPECT_FALSE(c.usernameFocused());
  c.writePasswordChars(5);
  c.focusUsername();
  EXPECT_FALSE(c.passwordFocused());
  EXPECT_EQ(notifications, 5);

  c.submit();
  EXPECT_FALSE(c.usernameFocused());
  EXPECT_FALSE(c.passwordFocused());
  EXPECT_TRUE(c.loading());
  EXPECT_EQ(c.progress(), 0);
  EXPECT_EQ(notifications, 6);

  int called = 0;
  c.waitUntilLoadingStopped([&] { ++called; });
  EXPECT_EQ(called, 0) << "still loading";
  EXPECT_EQ(notifications, 6) << "storing the callback notifies nobody";
  c.setLoading(false);
  EXPECT_EQ(called, 0) << "called by the mascot when it comes to rest, not by setLoading";

  // An idle controller calls the callback at once and still keeps it stored, as onLoadingStopped
  // shows.
  PennaloIconWidgetController idle;
  int now = 0;
  idle.waitUntilLoadingStopped([&] { ++now; });
  EXPECT_EQ(now, 1) << "not loading: called at once";
  ASSERT_TRUE(idle.onLoadingStopped());
}

// Loading stops only when the state machine reaches Chill. After setLoading(false) the machine is
// still in Loading 0.02 s later and has reached Chill 1.1 s after that, when the callback fires
// once. Moving to Look does not fire it.
TEST(PennaloIconWidgetStateTest, WaitUntilLoadingStoppedFiresWhenTheMascotReachesChill) {
  PennaloIconWidgetController controller;
  Mascot m({&controller, false, std::nullopt});
  std::vector<std::string> states;
  m.init();
  EXPECT_EQ(m.machineState(), "Chill");

  controller.setLoading(true);
  m.run(0.3);
  EXPECT_EQ(m.machineState(), "Loading");

  int stopped = 0;
  controller.waitUntilLoadingStopped([&] { ++stopped; });
  m.run(2.0);
  EXPECT_EQ(stopped, 0) << "loading goes on";

  controller.setLoading(false);
  // The hop in progress finishes first (at most one cycle of 1 s).
  m.run(0.02);
  EXPECT_EQ(m.machineState(), "Loading");
  m.run(1.1);
  EXPECT_EQ(m.machineState(), "Chill");
  EXPECT_EQ(stopped, 1);

  // The stored callback runs again whenever the mascot comes to rest.
  controller.focusUsername();
  m.run(0.1);
  EXPECT_EQ(m.machineState(), "Look");
  EXPECT_EQ(stopped, 1);
  controller.submit();
  controller.setLoading(false);
  m.run(1.5);
  EXPECT_EQ(m.machineState(), "Chill");
  EXPECT_EQ(stopped, 2);
}

// Focus and typing drive the eyes and the flippers. With 0 characters the pupils sit left of -9.
// At 20 characters they move more than 10 units right, following the text, while staying low.
TEST(PennaloIconWidgetStateTest, FollowsTheFormFocusAndTyping) {
  PennaloIconWidgetController controller;
  Mascot m({&controller, false, std::nullopt});
  m.init();

  controller.focusUsername();
  controller.writeUsernameChars(0);
  m.run(1.0);
  EXPECT_EQ(m.machineState(), "Look");
  double lookingLeft = m.artboard.value("pupils", Property::x);
  controller.writeUsernameChars(20);
  m.run(1.0);
  double followingText = m.artboard.value("pupils", Property::x);
  EXPECT_LT(lookingLeft, -9);
  EXPECT_GT(followingText, lookingLeft + 10) << "the eyes follow the typed characters";
  EXPECT_GT(m.artboard.value("pupils", Property::y), 5) << "looking down at the field";

  controller.focusPassword();
  controller.writePasswordChars(4);
  // These are checked before any time passes: each controller notification sets the inputs
  // synchronously.
  EXPECT_EQ(m.input("Write Username"), 0);
  EXPECT_EQ(m.input("Write Password"), 1);
  EXPECT_EQ(m.input("Password chars"), 4);
  m.run(1.0);
  EXPECT_EQ(m.machineState(), "Hide");
  EXPECT_LT(m.artboard.value("flipperL", Property::rotation), -100) << "flipper over the eye";
  EXPECT_GT(m.artboard.value("flipperR", Property::rotation), 100);

  controller.submit();
  EXPECT_EQ(m.input("Write Password"), 0);
  EXPECT_EQ(m.input("Loading Animation"), 1);
  m.run(0.5);
  EXPECT_EQ(m.machineState(), "Loading");
}

// The values are read in order: controller, loading, progress. Updates before init are ignored,
// and neither is the initial progress of 20 applied. A changed progress applies only progress. An
// unchanged or absent progress lets the loading change through.
TEST(PennaloIconWidgetStateTest, UpdatesApplyProgressFirstThenLoading) {
  Mascot m({nullptr, false, 20.0});
  // Updates before the asset is ready change nothing.
  m.state.didUpdateWidget({nullptr, true, 30.0});
  EXPECT_FALSE(m.state.isReady());
  m.state.didUpdateWidget({nullptr, false, 20.0});
  m.init();
  EXPECT_EQ(m.input("Progress"), 0) << "the initial progress is not applied";

  // Progress changed: only progress is applied, not the loading change.
  m.state.didUpdateWidget({nullptr, true, 40.0});
  EXPECT_EQ(m.input("Progress"), 40);
  EXPECT_EQ(m.input("Loading Animation"), 0);

  // Same progress, loading changed: the loading animation switches.
  m.state.didUpdateWidget({nullptr, false, 40.0});
  EXPECT_EQ(m.input("Loading Animation"), 0);
  m.state.didUpdateWidget({nullptr, true, 40.0});
  EXPECT_EQ(m.input("Loading Animation"), 1);

  // A progress that goes away is not applied either; loading still is.
  m.state.didUpdateWidget({nullptr, false, std::nullopt});
  EXPECT_EQ(m.input("Progress"), 40);
  EXPECT_EQ(m.input("Loading Animation"), 0);

  // The percentage shows: the arc follows the value.
  m.state.didUpdateWidget({nullptr, false, 75.0});
  // After 1.5 s at 75 the arc sweeps 0.75 of a turn and the text shows 75, fully opaque.
  m.run(1.5);
  EXPECT_NEAR(m.artboard.value("progressArc", Property::sweep), 0.75, 0.01);
  EXPECT_NEAR(m.artboard.value("progressText", Property::value), 75, 0.5);
  EXPECT_NEAR(m.artboard.value("progressText", Property::opacity), 1, 0.01);
}

// A view that is loading starts the animation at init. A controller notification then overwrites
// the view's values with the controller's own, setting progress to 0 and loading to false.
TEST(PennaloIconWidgetStateTest, ViewLoadingStartsAtOnceAndNotificationsResetProgress) {
  PennaloIconWidgetController controller;
  Mascot m({&controller, true, std::nullopt});
  m.init();
  EXPECT_EQ(m.input("Loading Animation"), 1);
  EXPECT_EQ(m.machineState(), "Loading") << "plays as soon as the asset is ready";

  m.state.didUpdateWidget({&controller, true, 55.0});
  EXPECT_EQ(m.input("Progress"), 55);
  controller.writeUsernameChars(2);
  EXPECT_EQ(m.input("Progress"), 0) << "every notification sets all six inputs";
  EXPECT_EQ(m.input("Loading Animation"), 0) << "...including loading, from the controller";
  EXPECT_EQ(m.input("Username chars"), 2);
}

// Destroying the state removes its listener. In the second half the controller goes first, and
// destroying m at the end of the test must not touch it.
TEST(PennaloIconWidgetStateTest, RemovalDetachesFromTheController) {
  PennaloIconWidgetController controller;
  {
    Mascot m({&controller, false, std::nullopt});
    m.init();
    EXPECT_EQ(controller.listenerCount(), 1u);
  }
  EXPECT_EQ(controller.listenerCount(), 0u);
  controller.focusUsername();  // no listener left to touch a gone state

  // A controller that goes first (a screen's members before its widgets).
  auto early = std::make_unique<PennaloIconWidgetController>();
  Mascot m({early.get(), false, std::nullopt});
  m.init();
  early.reset();
}

// Here Progress is declared boolean rather than number. _onInit must throw naming "Progress" in
// quotes, and it must leave the state not ready with no listener on the controller.
TEST(PennaloIconWidgetStateTest, AnAssetWithoutTheInputsCannotBeShown) {
  auto asset = VectorAnimation::parse(
      R"({"format":"pennalo-animation","version":1,"artboard":{"name":"A","width":10,"height":10},
          "nodes":[],"animations":[{"name":"c","duration":1}],
          "stateMachines":[{"name":"Master","inputs":[{"name":"Progress","type":"boolean"}],
            "states":[{"name":"Entry"},{"name":"Chill","animation":"c"}],"transitions":[]}]})");
  Artboard artboard(asset);
  PennaloIconWidgetController controller;
  PennaloIconWidgetState state({&controller, false, std::nullopt});
  try {
    state._onInit(artboard);
    FAIL() << "accepted";
  } catch (const animation::AnimationFormatError& e) {
    EXPECT_NE(std::string(e.what()).find("\"Progress\""), std::string::npos) << e.what();
  }
  EXPECT_FALSE(state.isReady());
  EXPECT_EQ(controller.listenerCount(), 0u);
}

}  // namespace
}  // namespace pennalo
