/*
 * Parses the animation asset's JSON into an immutable VectorAnimation, turns SVG path data into
 * segments, and evaluates keyframe tracks over time. readAnimation reads the artboard, then nodes,
 * timelines and state machines in that order, because each reader resolves names only against
 * entries already read: a node's parent, a track's node, a state's animation, a transition's
 * states and a binding's inputs. Every reader reports problems through fail, which throws
 * JsonParseError carrying only the local key. VectorAnimation::parse rewrites both JSON syntax
 * errors and these structural errors as AnimationFormatError. PathReader is a one-pass cursor over
 * the path string, and evaluate interpolates between keyframes through ease.
 */
#include "platform/animation/vector_animation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "utils/json_object.h"

namespace pennalo::animation {

namespace {

// The value the asset's top-level "format" key must equal exactly, or parsing stops.
constexpr const char* kFormat = "pennalo-animation";
// The one version accepted; any other "version" number is rejected.
constexpr int kVersion = 1;

// The JSON key for each Property. readNode looks up every entry as an optional key on a node, and
// propertyFromName searches the same table, so a name missing here can be neither given a base
// value nor animated.
constexpr std::pair<const char*, Property> kPropertyNames[] = {
    {"x", Property::x},
    {"y", Property::y},
    {"rotation", Property::rotation},
    {"scaleX", Property::scaleX},
    {"scaleY", Property::scaleY},
    {"opacity", Property::opacity},
    {"rx", Property::rx},
    {"ry", Property::ry},
    {"width", Property::width},
    {"height", Property::height},
    {"radius", Property::radius},
    {"sweep", Property::sweep},
    {"strokeWidth", Property::strokeWidth},
    {"value", Property::value},
};

// Readers below work relative to the object they are given: a failure names
// the key in that object ("" for the object itself), and JsonObject puts the
// path of the enclosing objects and arrays in front of it.
[[noreturn]] void fail(std::string key, std::string problem) {
  throw JsonParseError(std::move(key), std::move(problem));
}

// The value named `name` in a table of names; std::invalid_argument
// ("unknown <what> <name>") when there is none.
template <class E, std::size_t N>
E named(const std::pair<const char*, E> (&table)[N], const std::string& name, const char* what) {
  // A linear scan that returns the first match; the tables are small and their names do not
  // repeat.
  for (const auto& [key, value] : table)
    if (name == key) return value;
  throw std::invalid_argument(std::string("unknown ") + what + " " + name);
}

constexpr std::pair<const char*, Easing> kEasingNames[] = {
    {"linear", Easing::linear},       {"easeIn", Easing::easeIn}, {"easeOut", Easing::easeOut},
    {"easeInOut", Easing::easeInOut}, {"hold", Easing::hold},
};
constexpr std::pair<const char*, Node::Type> kNodeTypeNames[] = {
    {"group", Node::Type::group}, {"ellipse", Node::Type::ellipse}, {"rect", Node::Type::rect},
    {"path", Node::Type::path},   {"arc", Node::Type::arc},         {"text", Node::Type::text},
};
constexpr std::pair<const char*, Condition::Op> kOpNames[] = {
    {"==", Condition::Op::eq}, {"!=", Condition::Op::ne}, {"<", Condition::Op::lt},
    {"<=", Condition::Op::le}, {">", Condition::Op::gt},  {">=", Condition::Op::ge},
};

// The converters below throw std::invalid_argument, and JsonObject::converted is relied on to
// attach the key to that message.
Easing easingFrom(const std::string& name) { return named(kEasingNames, name, "easing"); }
Node::Type nodeTypeFrom(const std::string& name) {
  return named(kNodeTypeNames, name, "node type");
}
Condition::Op opFrom(const std::string& name) { return named(kOpNames, name, "comparison"); }

Property propertyFrom(const std::string& name) {
  auto p = propertyFromName(name);
  if (!p) throw std::invalid_argument("unknown property " + name);
  return *p;
}

Color colorFrom(const std::string& text) { return HexColor::fromHex(text); }

// Resolves the "node" key to an index in a.nodes. Because nodes are read before tracks and
// bindings, any node in the asset can be named here.
int nodeAt(const VectorAnimation& a, const JsonObject& o) {
  std::string id = o.string("node");
  int index = a.nodeIndex(id);
  if (index < 0) fail("node", "unknown node " + id);
  return index;
}

LinearGradient readGradient(const JsonObject& g) {
  // The stops start empty and are filled next; offsets are read as given, neither sorted nor
  // range-checked.
  LinearGradient gradient{g.number("x1"), g.number("y1"), g.number("x2"), g.number("y2"), {}};
  gradient.stops = g.list("stops", [](const JsonObject& s) {
    return GradientStop{s.number("offset"), s.converted("color", colorFrom)};
  });
  return gradient;
}

Node readNode(const JsonObject& o, const VectorAnimation& a) {
  Node n;
  n.id = o.string("id");
  // a holds only the nodes read so far, so the first node with an id wins and every later one with
  // the same id is rejected.
  if (a.nodeIndex(n.id) >= 0) fail("id", "duplicate node " + n.id);
  n.type = o.converted("type", nodeTypeFrom);
  if (auto parent = o.optionalString("parent")) {
    // Only earlier nodes are found, which keeps the parents-before-children order the nodes vector
    // promises.
    n.parent = a.nodeIndex(*parent);
    if (n.parent < 0) fail("parent", "unknown (or later) node " + *parent);
    if (a.nodes[n.parent].type != Node::Type::group) fail("parent", *parent + " is not a group");
  }
  // These properties default to 1, so a node that leaves them out is drawn at full scale, fully
  // opaque and, for an arc, as a full circle. Every other slot stays 0.
  n.base[int(Property::scaleX)] = 1;
  n.base[int(Property::scaleY)] = 1;
  n.base[int(Property::opacity)] = 1;
  n.base[int(Property::sweep)] = 1;
  for (auto& [name, property] : kPropertyNames) {
    if (auto value = o.optionalNumber(name)) n.base[int(property)] = *value;
  }
  if (o.optional("fill")) n.fill = o.converted("fill", colorFrom);
  if (o.optional("stroke")) n.stroke = o.converted("stroke", colorFrom);
  // A node may carry both a fill and a gradient; both are stored, and neither is checked against
  // the other here.
  if (o.optional("gradient"))
    n.gradient = o.field("gradient", [](const Json& g) { return readGradient(JsonObject(g)); });
  n.startAngle = o.optionalNumber("startAngle").value_or(n.startAngle);
  if (n.type == Node::Type::path) {
    std::string d = o.string("d");
    try {
      // The path parser knows nothing of JSON, so its error is rethrown through fail to get the
      // "d" key and the enclosing path.
      n.path = parsePathData(d);
    } catch (const AnimationFormatError& e) {
      fail("d", e.what());
    }
  }
  if (n.type == Node::Type::text) {
    n.text = o.string("text");
    n.fontFamily = o.optionalString("fontFamily").value_or(n.fontFamily);
    n.fontSize = o.optionalNumber("fontSize").value_or(n.fontSize);
  }
  return n;
}

Track readTrack(const JsonObject& o, const VectorAnimation& a) {
  Track track{nodeAt(a, o), o.converted("property", propertyFrom), {}};
  // Each frame is a bare array, not an object, so it is checked by hand: [0.5, 10] and [0.5, 10,
  // "hold"] pass; [0.5] and ["0.5", 10] fail.
  for (const Json& f : o.array("frames")) {
    if (!f.is_array() || f.size() < 2 || !f[0].is_number() || !f[1].is_number())
      fail("frames", "a frame is [time, value] or [time, value, easing]");
    // easeInOut applies whenever a frame gives no easing.
    Easing easing = Easing::easeInOut;
    if (f.size() > 2) {
      if (!f[2].is_string()) fail("frames", "easing is not a string");
      try {
        easing = easingFrom(f[2].get<std::string>());
      } catch (const std::invalid_argument& e) {
        fail("frames", e.what());
      }
    }
    track.frames.push_back({f[0].get<double>(), f[1].get<double>(), easing});
  }
  // evaluate reads front() and back() without a check, so an empty track must never get through.
  if (track.frames.empty()) fail("frames", "is empty");
  // stable_sort keeps frames with equal times in file order, which lets a pair such as [1, 0] and
  // [1, 5] make an instant jump at time 1.
  std::stable_sort(track.frames.begin(), track.frames.end(),
                   [](const Keyframe& l, const Keyframe& r) { return l.time < r.time; });
  return track;
}

Timeline readTimeline(const JsonObject& o, const VectorAnimation& a) {
  Timeline t;
  t.name = o.string("name");
  t.duration = o.number("duration");
  // Written as a negation so that NaN, for which every comparison is false, is rejected along with
  // zero and negative durations.
  if (!(t.duration > 0)) fail("duration", "must be positive");
  t.loop = o.optionalBoolean("loop").value_or(t.loop);
  t.tracks = o.optionalList("tracks", [&](const JsonObject& track) {
                return readTrack(track, a);
              }).value_or(std::vector<Track>{});
  return t;
}

int indexOf(const std::vector<StateDefinition>& states, const std::string& name) {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return int(i);
  return -1;
}

int inputIndex(const StateMachineDefinition& m, const JsonObject& o) {
  std::string name = o.string("input");
  for (std::size_t i = 0; i < m.inputs.size(); ++i)
    if (m.inputs[i].name == name) return int(i);
  // fail never returns, so the function needs no return after the loop.
  fail("input", "unknown input " + name);
}

InputDefinition readInput(const JsonObject& o) {
  InputDefinition input;
  input.name = o.string("name");
  std::string type = o.string("type");
  if (type == "boolean") {
    input.kind = InputDefinition::Kind::boolean;
    // Boolean inputs keep their value as 0 or 1 in the same double slot as number inputs, so
    // conditions can compare both kinds the same way.
    input.initial = o.optionalBoolean("value").value_or(false) ? 1 : 0;
  } else if (type == "number") {
    input.kind = InputDefinition::Kind::number;
    input.initial = o.optionalNumber("value").value_or(0);
    input.smoothing = o.optionalNumber("smoothing").value_or(0);
  } else {
    fail("type", "unknown input type " + type);
  }
  return input;
}

Condition readCondition(const JsonObject& o, const StateMachineDefinition& m) {
  Condition condition{inputIndex(m, o), o.converted("op", opFrom), 0};
  const Json& value = o.required("value");
  // A boolean is stored as 1 or 0, so a condition such as "== true" becomes a numeric comparison
  // against 1.
  if (value.is_boolean())
    condition.value = value.get<bool>() ? 1 : 0;
  else if (value.is_number())
    condition.value = value.get<double>();
  else
    fail("value", "is neither a boolean nor a number");
  return condition;
}

Transition readTransition(const JsonObject& o, const StateMachineDefinition& m) {
  Transition t;
  std::string from = o.string("from");
  // "*" leaves from at -1, meaning the transition may fire from any state.
  if (from != "*") {
    t.from = indexOf(m.states, from);
    if (t.from < 0) fail("from", "unknown state " + from);
  }
  std::string to = o.string("to");
  t.to = indexOf(m.states, to);
  // Index 0 is the entry state, so a test of <= 0 rejects both unknown names (-1) and the entry
  // state as a target.
  if (t.to <= 0) fail("to", "unknown (or entry) state " + to);
  t.conditions = o.optionalList("conditions", [&](const JsonObject& c) {
                    return readCondition(c, m);
                  }).value_or(std::vector<Condition>{});
  t.exitAtEnd = o.optionalBoolean("exitAtEnd").value_or(t.exitAtEnd);
  t.duration = o.optionalNumber("duration").value_or(t.duration);
  return t;
}

Binding readBinding(const JsonObject& o, const VectorAnimation& a,
                    const StateMachineDefinition& m) {
  // The four range values start at 0 and are filled from the "in" and "out" pairs below.
  Binding b{nodeAt(a, o), o.converted("property", propertyFrom), inputIndex(m, o), 0, 0, 0, 0, {}};
  auto pair = [&o](const char* key) {
    const Json& v = o.array(key);
    if (v.size() != 2 || !v[0].is_number() || !v[1].is_number())
      fail(key, "is not a pair of numbers");
    return std::pair{v[0].get<double>(), v[1].get<double>()};
  };
  std::tie(b.inFrom, b.inTo) = pair("in");
  std::tie(b.outFrom, b.outTo) = pair("out");
  // A linear map from an input range of zero width has no defined slope, so such a range is
  // rejected. Ranges running in reverse, such as [10, 0], pass this check.
  if (b.inFrom == b.inTo) fail("in", "is an empty range");
  // Without "states" the list stays empty, which the Binding type treats as applying in every
  // state.
  if (o.optional("states")) {
    for (const Json& s : o.array("states")) {
      if (!s.is_string()) fail("states", "is not a list of names");
      int index = indexOf(m.states, s.get<std::string>());
      if (index < 0) fail("states", "unknown state " + s.get<std::string>());
      b.states.push_back(index);
    }
  }
  return b;
}

StateMachineDefinition readMachine(const JsonObject& o, const VectorAnimation& a) {
  StateMachineDefinition m;
  m.name = o.string("name");
  m.inputs = o.list("inputs", readInput);
  // States are read one by one into m.states, so both the duplicate check and the entry-state rule
  // below see only the states already read.
  o.each("states", [&](const JsonObject& so) {
    StateDefinition s;
    s.name = so.string("name");
    if (indexOf(m.states, s.name) >= 0) fail("name", "duplicate state " + s.name);
    if (auto timeline = so.optionalString("animation")) {
      // The scan does not stop at a match, so if timelines share a name, the last one with that
      // name is used.
      for (std::size_t t = 0; t < a.timelines.size(); ++t)
        if (a.timelines[t].name == *timeline) s.timeline = int(t);
      if (s.timeline < 0) fail("animation", "unknown animation " + *timeline);
    } else if (!m.states.empty()) {
      fail("animation", "is missing (only the entry state has none)");
    }
    m.states.push_back(std::move(s));
  });
  if (m.states.empty()) fail("states", "is empty");
  // Transitions and bindings are read after every state exists, so they may name any state,
  // including one declared later in the file.
  m.transitions = o.list("transitions", [&](const JsonObject& t) { return readTransition(t, m); });
  m.bindings = o.optionalList("bindings", [&](const JsonObject& b) {
                  return readBinding(b, a, m);
                }).value_or(std::vector<Binding>{});
  return m;
}

std::shared_ptr<const VectorAnimation> readAnimation(const JsonObject& root) {
  auto a = std::make_shared<VectorAnimation>();
  // Format and version are checked before anything else is read, so an asset of another kind fails
  // on these keys rather than deeper in.
  if (root.string("format") != kFormat) fail("format", "is not " + std::string(kFormat));
  if (root.number("version") != kVersion) fail("version", "is not supported");
  root.field("artboard", [&a](const Json& value) {
    JsonObject artboard(value);
    a->artboardName = artboard.string("name");
    a->width = artboard.number("width");
    a->height = artboard.number("height");
    // An empty key makes the message name the artboard object itself.
    if (!(a->width > 0 && a->height > 0)) fail("", "needs a positive width and height");
  });
  // Each reader gets the partly built *a, so nodes see only earlier nodes, timelines see every
  // node, and state machines see every node and timeline.
  root.each("nodes", [&a](const JsonObject& n) { a->nodes.push_back(readNode(n, *a)); });
  root.each("animations",
            [&a](const JsonObject& t) { a->timelines.push_back(readTimeline(t, *a)); });
  root.each("stateMachines",
            [&a](const JsonObject& m) { a->stateMachines.push_back(readMachine(m, *a)); });
  return a;
}

// SVG path data reader.
class PathReader {
 public:
  explicit PathReader(std::string_view d) : d_(d) {}

  // command holds the active command letter, which persists so that bare numbers repeat it.
  // previous is the command of the last segment emitted, and decides whether S or T may mirror a
  // control point.
  std::vector<PathSegment> read() {
    std::vector<PathSegment> out;
    char command = 0;
    double cx = 0, cy = 0, sx = 0, sy = 0;  // current and subpath start
    double lastCx = 0, lastCy = 0;          // last control point (for S and T)
    char previous = 0;
    // The comma operator skips whitespace and commas before each test for the end of the string.
    while (skipSpace(), pos_ < d_.size()) {
      char c = d_[pos_];
      if (std::isalpha(static_cast<unsigned char>(c))) {
        command = c;
        ++pos_;
      } else if (!command) {
        throw AnimationFormatError("path data starts without a command");
      }
      bool rel = std::islower(static_cast<unsigned char>(command));
      // For a relative command every coordinate in one segment is offset from the point where the
      // segment starts, including the control points of C, S and Q.
      double ox = rel ? cx : 0, oy = rel ? cy : 0;
      switch (std::toupper(static_cast<unsigned char>(command))) {
        case 'M': {
          cx = ox + number();
          cy = oy + number();
          sx = cx;
          sy = cy;
          out.push_back({PathSegment::Kind::move, 0, 0, 0, 0, cx, cy});
          // For example, "M 0 0 10 10" gives a move to (0,0) followed by a line to (10,10).
          command = rel ? 'l' : 'L';  // further pairs are lines
          break;
        }
        case 'L':
          cx = ox + number();
          cy = oy + number();
          out.push_back({PathSegment::Kind::line, 0, 0, 0, 0, cx, cy});
          break;
        case 'H':
          cx = ox + number();
          out.push_back({PathSegment::Kind::line, 0, 0, 0, 0, cx, cy});
          break;
        case 'V':
          cy = oy + number();
          out.push_back({PathSegment::Kind::line, 0, 0, 0, 0, cx, cy});
          break;
        case 'C':
        case 'S': {
          // S mirrors the last control point of a C or S before it.
          double x1, y1;
          if (std::toupper(static_cast<unsigned char>(command)) == 'S') {
            bool smooth = std::toupper(static_cast<unsigned char>(previous)) == 'C' ||
                          std::toupper(static_cast<unsigned char>(previous)) == 'S';
            // The mirror of the last control point about the current point: with the current point
            // at (10,0) and a last control point of (8,2), x1 is 12 and y1 is -2. After any other
            // command, the current point itself is used.
            x1 = smooth ? 2 * cx - lastCx : cx;
            y1 = smooth ? 2 * cy - lastCy : cy;
          } else {
            x1 = ox + number();
            y1 = oy + number();
          }
          double x2 = ox + number(), y2 = oy + number();
          cx = ox + number();
          cy = oy + number();
          out.push_back({PathSegment::Kind::cubic, x1, y1, x2, y2, cx, cy});
          lastCx = x2;
          lastCy = y2;
          break;
        }
        case 'Q':
        case 'T': {
          bool isT = std::toupper(static_cast<unsigned char>(command)) == 'T';
          bool smooth = std::toupper(static_cast<unsigned char>(previous)) == 'Q' ||
                        std::toupper(static_cast<unsigned char>(previous)) == 'T';
          double qx, qy;
          if (isT) {
            qx = smooth ? 2 * cx - lastCx : cx;
            qy = smooth ? 2 * cy - lastCy : cy;
          } else {
            qx = ox + number();
            qy = oy + number();
          }
          // The cubic's control points lie two thirds of the way from each end toward the
          // quadratic control point. From (0,0) through Q (3,3) to (6,0), this gives (2,2) and
          // (4,2).
          double x = ox + number(), y = oy + number();
          // A quadratic curve as the cubic with the same shape.
          out.push_back({PathSegment::Kind::cubic, cx + 2.0 / 3 * (qx - cx),
                         cy + 2.0 / 3 * (qy - cy), x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y),
                         x, y});
          // The quadratic control point, not a cubic one, is kept, so a following T mirrors Q's
          // point.
          lastCx = qx;
          lastCy = qy;
          cx = x;
          cy = y;
          break;
        }
        case 'Z':
          // A close returns to the start of the subpath, the last M point, and later relative
          // commands continue from there.
          out.push_back({PathSegment::Kind::close, 0, 0, 0, 0, sx, sy});
          cx = sx;
          cy = sy;
          break;
        default:
          throw AnimationFormatError(std::string("unsupported path command ") + command);
      }
      previous = command;
    }
    return out;
  }

 private:
  void skipSpace() {
    while (pos_ < d_.size() &&
           (std::isspace(static_cast<unsigned char>(d_[pos_])) || d_[pos_] == ','))
      ++pos_;
  }
  // Scans an optional sign, digits and dots, and an optional exponent, then converts the scanned
  // text with std::stod. A bare sign or an exponent with no digits before it throws with the
  // offset where the number began.
  double number() {
    skipSpace();
    std::size_t start = pos_;
    if (pos_ < d_.size() && (d_[pos_] == '-' || d_[pos_] == '+')) ++pos_;
    bool digits = false;
    while (pos_ < d_.size() &&
           (std::isdigit(static_cast<unsigned char>(d_[pos_])) || d_[pos_] == '.')) {
      ++pos_;
      digits = true;
    }
    if (pos_ < d_.size() && (d_[pos_] == 'e' || d_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < d_.size() && (d_[pos_] == '-' || d_[pos_] == '+')) ++pos_;
      while (pos_ < d_.size() && std::isdigit(static_cast<unsigned char>(d_[pos_]))) ++pos_;
    }
    if (!digits)
      throw AnimationFormatError("path data: number expected at " + std::to_string(start));
    return std::stod(std::string(d_.substr(start, pos_ - start)));
  }

  std::string_view d_;
  std::size_t pos_ = 0;
};

// Maps progress t in [0,1] to eased progress; for example, easeIn at 0.5 gives 0.125. hold stays
// at 0 until t reaches 1, so the value jumps at the keyframe.
double ease(Easing easing, double t) {
  switch (easing) {
    case Easing::linear:
      return t;
    case Easing::easeIn:
      return t * t * t;
    case Easing::easeOut:
      return 1 - std::pow(1 - t, 3);
    case Easing::easeInOut:
      return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
    case Easing::hold:
      return t < 1 ? 0 : 1;
  }
  return t;
}

}  // namespace

// Also used outside the parser, so it reports an unknown name as nullopt rather than throwing.
std::optional<Property> propertyFromName(std::string_view name) {
  for (auto& [n, p] : kPropertyNames)
    if (name == n) return p;
  return std::nullopt;
}

std::vector<PathSegment> parsePathData(std::string_view data) { return PathReader(data).read(); }

const StateMachineDefinition* VectorAnimation::stateMachine(std::string_view name) const {
  for (auto& m : stateMachines)
    if (m.name == name) return &m;
  return nullptr;
}

// A linear search by id that returns -1 when no node matches. While parsing, it sees only the
// nodes added so far.
int VectorAnimation::nodeIndex(std::string_view id) const {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].id == id) return int(i);
  return -1;
}

std::shared_ptr<const VectorAnimation> VectorAnimation::parse(std::string_view text) {
  Json root;
  try {
    // Syntax errors are caught here, apart from the structural errors below, because they carry no
    // key path.
    root = Json::parse(text);
  } catch (const Json::parse_error& e) {
    throw AnimationFormatError(std::string("animation asset: not JSON: ") + e.what());
  }
  try {
    if (!root.is_object()) fail("", "is not an object");
    return readAnimation(JsonObject(root));
  } catch (const JsonParseError& e) {
    // The message has the form: animation asset: "<path>": <problem>.
    throw AnimationFormatError("animation asset: \"" + e.path() + "\": " + e.problem());
  }
}

std::shared_ptr<const VectorAnimation> VectorAnimation::load(const std::filesystem::path& file) {
  // Binary mode passes the bytes to the JSON parser unchanged.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read animation asset " + file.string());
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read animation asset " + file.string());
  return parse(buffer.str());
}

double evaluate(const Track& track, double time) {
  const auto& f = track.frames;
  // Before the first keyframe and after the last, the value is held, not extrapolated.
  if (time <= f.front().time) return f.front().value;
  if (time >= f.back().time) return f.back().value;
  for (std::size_t i = 1; i < f.size(); ++i) {
    if (time > f[i].time) continue;
    double span = f[i].time - f[i - 1].time;
    // Progress within the segment ending at frame i, eased with that frame's easing. With frames
    // (0, 0) and (1, 10, linear), time 0.25 gives t = 0.25 and a value of 2.5. Frames at the same
    // time have a span of 0 and take the later frame's value.
    double t = span > 0 ? (time - f[i - 1].time) / span : 1;
    return f[i - 1].value + (f[i].value - f[i - 1].value) * ease(f[i].easing, t);
  }
  return f.back().value;
}

}  // namespace pennalo::animation
