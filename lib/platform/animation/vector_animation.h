// The vector-animation asset: an artboard of vector shapes, timelines that
// move their properties, and named state machines with inputs, states,
// transitions and input bindings. Parsed once from the asset's JSON text and
// shared, immutable, by every Artboard made from it. The format is described
// in assets/animations/README.md.
//
// Parse errors throw AnimationFormatError naming the offending key.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "utils/hex_color.h"

namespace pennalo::animation {

class AnimationFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The animatable properties of a node. Every node has every slot; a shape
// reads the ones that apply to it.
enum class Property : int {
  x,
  y,
  rotation,  // degrees, clockwise
  scaleX,
  scaleY,
  opacity,
  rx,
  ry,
  width,
  height,
  radius,
  sweep,  // arcs: the drawn fraction of a full circle, 0..1
  strokeWidth,
  value,  // texts: the number put in place of "{value}"
  count
};
inline constexpr int kPropertyCount = static_cast<int>(Property::count);
std::optional<Property> propertyFromName(std::string_view name);

// One segment of a path, in the node's own coordinates.
struct PathSegment {
  enum class Kind { move, line, cubic, close };
  Kind kind;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x = 0, y = 0;
};
// Parses SVG path data (M L H V C S Q T Z, absolute and relative).
std::vector<PathSegment> parsePathData(std::string_view data);

struct GradientStop {
  double offset;
  Color color;
};
struct LinearGradient {
  double x1, y1, x2, y2;
  std::vector<GradientStop> stops;
};

struct Node {
  enum class Type { group, ellipse, rect, path, arc, text };
  std::string id;
  Type type = Type::group;
  int parent = -1;  // index into VectorAnimation::nodes, -1 for top level
  double base[kPropertyCount] = {};
  std::optional<Color> fill;
  std::optional<LinearGradient> gradient;
  std::optional<Color> stroke;
  double startAngle = -90;  // arcs, degrees
  std::vector<PathSegment> path;
  std::string text;  // "{value}" is replaced by the rounded value property
  std::string fontFamily = "Inter-Bold";
  double fontSize = 32;
};

enum class Easing { linear, easeIn, easeOut, easeInOut, hold };

struct Keyframe {
  double time;
  double value;
  Easing easing;  // of the segment that ends at this keyframe
};

struct Track {
  int node;
  Property property;
  std::vector<Keyframe> frames;  // sorted by time
};

struct Timeline {
  std::string name;
  double duration = 1;
  bool loop = true;
  std::vector<Track> tracks;
};

struct InputDefinition {
  enum class Kind { boolean, number };
  std::string name;
  Kind kind;
  double initial = 0;    // booleans: 0 or 1
  double smoothing = 0;  // numbers: seconds of the follow lag; 0 follows at once
};

struct Condition {
  enum class Op { eq, ne, lt, le, gt, ge };
  int input;
  Op op;
  double value;
};

struct StateDefinition {
  std::string name;
  int timeline = -1;  // -1: no animation (the entry state)
};

struct Transition {
  int from = -1;  // -1: any state
  int to;
  std::vector<Condition> conditions;
  // Waits for the end of the current cycle of the state's animation.
  bool exitAtEnd = false;
  double duration = 0.2;  // seconds of blending into the new state
};

// Maps a number input linearly (and clamped) onto a node property, while
// the machine is in one of `states` (all states when empty).
struct Binding {
  int node;
  Property property;
  int input;
  double inFrom, inTo, outFrom, outTo;
  std::vector<int> states;
};

struct StateMachineDefinition {
  std::string name;
  std::vector<InputDefinition> inputs;
  std::vector<StateDefinition> states;  // states[0] is the entry state
  std::vector<Transition> transitions;  // in priority order
  std::vector<Binding> bindings;
};

struct VectorAnimation {
  std::string artboardName;
  double width = 0, height = 0;
  std::vector<Node> nodes;  // parents before children; drawing order
  std::vector<Timeline> timelines;
  std::vector<StateMachineDefinition> stateMachines;

  const StateMachineDefinition* stateMachine(std::string_view name) const;
  int nodeIndex(std::string_view id) const;

  static std::shared_ptr<const VectorAnimation> parse(std::string_view json);
  // Reads and parses a file; I/O failures throw std::runtime_error.
  static std::shared_ptr<const VectorAnimation> load(const std::filesystem::path& file);
};

// Evaluates a track at `time` (clamped to its keyframes).
double evaluate(const Track& track, double time);

}  // namespace pennalo::animation
