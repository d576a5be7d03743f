#include "platform/animation/vector_animation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace pennalo::animation {

namespace {

using nlohmann::json;

constexpr const char* kFormat = "pennalo-animation";
constexpr int kVersion = 1;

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

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw AnimationFormatError("animation asset: \"" + where + "\": " + what);
}

const json& member(const json& object, const char* key, const std::string& where) {
  if (!object.is_object()) fail(where, "is not an object");
  auto it = object.find(key);
  if (it == object.end()) fail(where + "." + key, "is missing");
  return *it;
}

std::string stringAt(const json& object, const char* key, const std::string& where) {
  const json& v = member(object, key, where);
  if (!v.is_string()) fail(where + "." + key, "is not a string");
  return v.get<std::string>();
}

double numberAt(const json& object, const char* key, const std::string& where) {
  const json& v = member(object, key, where);
  if (!v.is_number()) fail(where + "." + key, "is not a number");
  return v.get<double>();
}

double numberOr(const json& object, const char* key, double fallback, const std::string& where) {
  if (!object.contains(key)) return fallback;
  return numberAt(object, key, where);
}

const json& arrayAt(const json& object, const char* key, const std::string& where) {
  const json& v = member(object, key, where);
  if (!v.is_array()) fail(where + "." + key, "is not an array");
  return v;
}

Color colorAt(const json& object, const char* key, const std::string& where) {
  std::string text = stringAt(object, key, where);
  try {
    return HexColor::fromHex(text);
  } catch (const std::exception&) {
    fail(where + "." + key, "is not a colour: " + text);
  }
}

Easing easingFrom(const std::string& name, const std::string& where) {
  if (name == "linear") return Easing::linear;
  if (name == "easeIn") return Easing::easeIn;
  if (name == "easeOut") return Easing::easeOut;
  if (name == "easeInOut") return Easing::easeInOut;
  if (name == "hold") return Easing::hold;
  fail(where, "unknown easing " + name);
}

Node::Type nodeTypeFrom(const std::string& name, const std::string& where) {
  if (name == "group") return Node::Type::group;
  if (name == "ellipse") return Node::Type::ellipse;
  if (name == "rect") return Node::Type::rect;
  if (name == "path") return Node::Type::path;
  if (name == "arc") return Node::Type::arc;
  if (name == "text") return Node::Type::text;
  fail(where, "unknown node type " + name);
}

Condition::Op opFrom(const std::string& name, const std::string& where) {
  if (name == "==") return Condition::Op::eq;
  if (name == "!=") return Condition::Op::ne;
  if (name == "<") return Condition::Op::lt;
  if (name == "<=") return Condition::Op::le;
  if (name == ">") return Condition::Op::gt;
  if (name == ">=") return Condition::Op::ge;
  fail(where, "unknown comparison " + name);
}

Property propertyAt(const json& object, const char* key, const std::string& where) {
  std::string name = stringAt(object, key, where);
  auto p = propertyFromName(name);
  if (!p) fail(where + "." + key, "unknown property " + name);
  return *p;
}

int nodeAt(const VectorAnimation& a, const json& object, const std::string& where) {
  std::string id = stringAt(object, "node", where);
  int index = a.nodeIndex(id);
  if (index < 0) fail(where + ".node", "unknown node " + id);
  return index;
}

Node parseNode(const json& j, const VectorAnimation& a, const std::string& where) {
  Node n;
  n.id = stringAt(j, "id", where);
  if (a.nodeIndex(n.id) >= 0) fail(where + ".id", "duplicate node " + n.id);
  n.type = nodeTypeFrom(stringAt(j, "type", where), where + ".type");
  if (j.contains("parent")) {
    std::string parent = stringAt(j, "parent", where);
    n.parent = a.nodeIndex(parent);
    if (n.parent < 0) fail(where + ".parent", "unknown (or later) node " + parent);
    if (a.nodes[n.parent].type != Node::Type::group)
      fail(where + ".parent", parent + " is not a group");
  }
  n.base[int(Property::scaleX)] = 1;
  n.base[int(Property::scaleY)] = 1;
  n.base[int(Property::opacity)] = 1;
  n.base[int(Property::sweep)] = 1;
  for (auto& [name, property] : kPropertyNames) {
    if (j.contains(name)) n.base[int(property)] = numberAt(j, name, where);
  }
  if (j.contains("fill")) n.fill = colorAt(j, "fill", where);
  if (j.contains("stroke")) n.stroke = colorAt(j, "stroke", where);
  if (j.contains("gradient")) {
    const json& g = member(j, "gradient", where);
    std::string gw = where + ".gradient";
    LinearGradient gradient{numberAt(g, "x1", gw),
                            numberAt(g, "y1", gw),
                            numberAt(g, "x2", gw),
                            numberAt(g, "y2", gw),
                            {}};
    for (const json& s : arrayAt(g, "stops", gw))
      gradient.stops.push_back(
          {numberAt(s, "offset", gw + ".stops"), colorAt(s, "color", gw + ".stops")});
    n.gradient = std::move(gradient);
  }
  n.startAngle = numberOr(j, "startAngle", n.startAngle, where);
  if (n.type == Node::Type::path) {
    try {
      n.path = parsePathData(stringAt(j, "d", where));
    } catch (const AnimationFormatError& e) {
      fail(where + ".d", e.what());
    }
  }
  if (n.type == Node::Type::text) {
    n.text = stringAt(j, "text", where);
    if (j.contains("fontFamily")) n.fontFamily = stringAt(j, "fontFamily", where);
    n.fontSize = numberOr(j, "fontSize", n.fontSize, where);
  }
  return n;
}

Timeline parseTimeline(const json& j, const VectorAnimation& a, const std::string& where) {
  Timeline t;
  t.name = stringAt(j, "name", where);
  t.duration = numberAt(j, "duration", where);
  if (!(t.duration > 0)) fail(where + ".duration", "must be positive");
  if (j.contains("loop")) {
    if (!j["loop"].is_boolean()) fail(where + ".loop", "is not a boolean");
    t.loop = j["loop"].get<bool>();
  }
  const json& tracks = j.contains("tracks") ? arrayAt(j, "tracks", where) : json::array();
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    std::string tw = where + ".tracks[" + std::to_string(i) + "]";
    const json& tj = tracks[i];
    Track track{nodeAt(a, tj, tw), propertyAt(tj, "property", tw), {}};
    for (const json& f : arrayAt(tj, "frames", tw)) {
      if (!f.is_array() || f.size() < 2 || !f[0].is_number() || !f[1].is_number())
        fail(tw + ".frames", "a frame is [time, value] or [time, value, easing]");
      Easing easing = Easing::easeInOut;
      if (f.size() > 2) {
        if (!f[2].is_string()) fail(tw + ".frames", "easing is not a string");
        easing = easingFrom(f[2].get<std::string>(), tw + ".frames");
      }
      track.frames.push_back({f[0].get<double>(), f[1].get<double>(), easing});
    }
    if (track.frames.empty()) fail(tw + ".frames", "is empty");
    std::stable_sort(track.frames.begin(), track.frames.end(),
                     [](const Keyframe& l, const Keyframe& r) { return l.time < r.time; });
    t.tracks.push_back(std::move(track));
  }
  return t;
}

int indexOf(const std::vector<StateDefinition>& states, const std::string& name) {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return int(i);
  return -1;
}

int inputIndex(const StateMachineDefinition& m, const json& j, const std::string& where) {
  std::string name = stringAt(j, "input", where);
  for (std::size_t i = 0; i < m.inputs.size(); ++i)
    if (m.inputs[i].name == name) return int(i);
  fail(where + ".input", "unknown input " + name);
}

StateMachineDefinition parseMachine(const json& j, const VectorAnimation& a,
                                    const std::string& where) {
  StateMachineDefinition m;
  m.name = stringAt(j, "name", where);

  const json& inputs = arrayAt(j, "inputs", where);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::string iw = where + ".inputs[" + std::to_string(i) + "]";
    InputDefinition input;
    input.name = stringAt(inputs[i], "name", iw);
    std::string type = stringAt(inputs[i], "type", iw);
    if (type == "boolean") {
      input.kind = InputDefinition::Kind::boolean;
      if (inputs[i].contains("value")) {
        if (!inputs[i]["value"].is_boolean()) fail(iw + ".value", "is not a boolean");
        input.initial = inputs[i]["value"].get<bool>() ? 1 : 0;
      }
    } else if (type == "number") {
      input.kind = InputDefinition::Kind::number;
      input.initial = numberOr(inputs[i], "value", 0, iw);
      input.smoothing = numberOr(inputs[i], "smoothing", 0, iw);
    } else {
      fail(iw + ".type", "unknown input type " + type);
    }
    m.inputs.push_back(std::move(input));
  }

  const json& states = arrayAt(j, "states", where);
  for (std::size_t i = 0; i < states.size(); ++i) {
    std::string sw = where + ".states[" + std::to_string(i) + "]";
    StateDefinition s;
    s.name = stringAt(states[i], "name", sw);
    if (indexOf(m.states, s.name) >= 0) fail(sw + ".name", "duplicate state " + s.name);
    if (states[i].contains("animation")) {
      std::string timeline = stringAt(states[i], "animation", sw);
      for (std::size_t t = 0; t < a.timelines.size(); ++t)
        if (a.timelines[t].name == timeline) s.timeline = int(t);
      if (s.timeline < 0) fail(sw + ".animation", "unknown animation " + timeline);
    } else if (i != 0) {
      fail(sw + ".animation", "is missing (only the entry state has none)");
    }
    m.states.push_back(std::move(s));
  }
  if (m.states.empty()) fail(where + ".states", "is empty");

  const json& transitions = arrayAt(j, "transitions", where);
  for (std::size_t i = 0; i < transitions.size(); ++i) {
    std::string tw = where + ".transitions[" + std::to_string(i) + "]";
    const json& tj = transitions[i];
    Transition t;
    std::string from = stringAt(tj, "from", tw);
    if (from != "*") {
      t.from = indexOf(m.states, from);
      if (t.from < 0) fail(tw + ".from", "unknown state " + from);
    }
    std::string to = stringAt(tj, "to", tw);
    t.to = indexOf(m.states, to);
    if (t.to <= 0) fail(tw + ".to", "unknown (or entry) state " + to);
    if (tj.contains("conditions")) {
      for (const json& c : arrayAt(tj, "conditions", tw)) {
        Condition condition{inputIndex(m, c, tw + ".conditions"),
                            opFrom(stringAt(c, "op", tw + ".conditions"), tw + ".conditions.op"),
                            0};
        const json& value = member(c, "value", tw + ".conditions");
        if (value.is_boolean())
          condition.value = value.get<bool>() ? 1 : 0;
        else if (value.is_number())
          condition.value = value.get<double>();
        else
          fail(tw + ".conditions.value", "is neither a boolean nor a number");
        t.conditions.push_back(condition);
      }
    }
    if (tj.contains("exitAtEnd")) {
      if (!tj["exitAtEnd"].is_boolean()) fail(tw + ".exitAtEnd", "is not a boolean");
      t.exitAtEnd = tj["exitAtEnd"].get<bool>();
    }
    t.duration = numberOr(tj, "duration", t.duration, tw);
    m.transitions.push_back(std::move(t));
  }

  if (j.contains("bindings")) {
    const json& bindings = arrayAt(j, "bindings", where);
    for (std::size_t i = 0; i < bindings.size(); ++i) {
      std::string bw = where + ".bindings[" + std::to_string(i) + "]";
      const json& bj = bindings[i];
      Binding b{
          nodeAt(a, bj, bw), propertyAt(bj, "property", bw), inputIndex(m, bj, bw), 0, 0, 0, 0, {}};
      const json& in = arrayAt(bj, "in", bw);
      const json& out = arrayAt(bj, "out", bw);
      if (in.size() != 2 || out.size() != 2 || !in[0].is_number() || !in[1].is_number() ||
          !out[0].is_number() || !out[1].is_number())
        fail(bw, "\"in\" and \"out\" are pairs of numbers");
      b.inFrom = in[0].get<double>();
      b.inTo = in[1].get<double>();
      b.outFrom = out[0].get<double>();
      b.outTo = out[1].get<double>();
      if (b.inFrom == b.inTo) fail(bw + ".in", "is an empty range");
      if (bj.contains("states")) {
        for (const json& s : arrayAt(bj, "states", bw)) {
          if (!s.is_string()) fail(bw + ".states", "is not a list of names");
          int index = indexOf(m.states, s.get<std::string>());
          if (index < 0) fail(bw + ".states", "unknown state " + s.get<std::string>());
          b.states.push_back(index);
        }
      }
      m.bindings.push_back(std::move(b));
    }
  }
  return m;
}

// SVG path data reader.
class PathReader {
 public:
  explicit PathReader(std::string_view d) : d_(d) {}

  std::vector<PathSegment> read() {
    std::vector<PathSegment> out;
    char command = 0;
    double cx = 0, cy = 0, sx = 0, sy = 0;  // current and subpath start
    double lastCx = 0, lastCy = 0;          // last control point (for S and T)
    char previous = 0;
    while (skipSpace(), pos_ < d_.size()) {
      char c = d_[pos_];
      if (std::isalpha(static_cast<unsigned char>(c))) {
        command = c;
        ++pos_;
      } else if (!command) {
        throw AnimationFormatError("path data starts without a command");
      }
      bool rel = std::islower(static_cast<unsigned char>(command));
      double ox = rel ? cx : 0, oy = rel ? cy : 0;
      switch (std::toupper(static_cast<unsigned char>(command))) {
        case 'M': {
          cx = ox + number();
          cy = oy + number();
          sx = cx;
          sy = cy;
          out.push_back({PathSegment::Kind::move, 0, 0, 0, 0, cx, cy});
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
        case 'C': {
          double x1 = ox + number(), y1 = oy + number();
          double x2 = ox + number(), y2 = oy + number();
          cx = ox + number();
          cy = oy + number();
          out.push_back({PathSegment::Kind::cubic, x1, y1, x2, y2, cx, cy});
          lastCx = x2;
          lastCy = y2;
          break;
        }
        case 'S': {
          bool smooth = std::toupper(static_cast<unsigned char>(previous)) == 'C' ||
                        std::toupper(static_cast<unsigned char>(previous)) == 'S';
          double x1 = smooth ? 2 * cx - lastCx : cx, y1 = smooth ? 2 * cy - lastCy : cy;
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
          double x = ox + number(), y = oy + number();
          // A quadratic curve as the cubic with the same shape.
          out.push_back({PathSegment::Kind::cubic, cx + 2.0 / 3 * (qx - cx),
                         cy + 2.0 / 3 * (qy - cy), x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y),
                         x, y});
          lastCx = qx;
          lastCy = qy;
          cx = x;
          cy = y;
          break;
        }
        case 'Z':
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

int VectorAnimation::nodeIndex(std::string_view id) const {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].id == id) return int(i);
  return -1;
}

std::shared_ptr<const VectorAnimation> VectorAnimation::parse(std::string_view text) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    throw AnimationFormatError(std::string("animation asset: not JSON: ") + e.what());
  }
  auto a = std::make_shared<VectorAnimation>();
  if (stringAt(root, "format", "") != kFormat) fail("format", "is not " + std::string(kFormat));
  if (numberAt(root, "version", "") != kVersion) fail("version", "is not supported");
  const json& artboard = member(root, "artboard", "");
  a->artboardName = stringAt(artboard, "name", "artboard");
  a->width = numberAt(artboard, "width", "artboard");
  a->height = numberAt(artboard, "height", "artboard");
  if (!(a->width > 0 && a->height > 0)) fail("artboard", "needs a positive width and height");

  const json& nodes = arrayAt(root, "nodes", "");
  for (std::size_t i = 0; i < nodes.size(); ++i)
    a->nodes.push_back(parseNode(nodes[i], *a, "nodes[" + std::to_string(i) + "]"));
  const json& timelines = arrayAt(root, "animations", "");
  for (std::size_t i = 0; i < timelines.size(); ++i)
    a->timelines.push_back(
        parseTimeline(timelines[i], *a, "animations[" + std::to_string(i) + "]"));
  const json& machines = arrayAt(root, "stateMachines", "");
  for (std::size_t i = 0; i < machines.size(); ++i)
    a->stateMachines.push_back(
        parseMachine(machines[i], *a, "stateMachines[" + std::to_string(i) + "]"));
  return a;
}

std::shared_ptr<const VectorAnimation> VectorAnimation::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read animation asset " + file.string());
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read animation asset " + file.string());
  return parse(buffer.str());
}

double evaluate(const Track& track, double time) {
  const auto& f = track.frames;
  if (time <= f.front().time) return f.front().value;
  if (time >= f.back().time) return f.back().value;
  for (std::size_t i = 1; i < f.size(); ++i) {
    if (time > f[i].time) continue;
    double span = f[i].time - f[i - 1].time;
    double t = span > 0 ? (time - f[i - 1].time) / span : 1;
    return f[i - 1].value + (f[i].value - f[i - 1].value) * ease(f[i].easing, t);
  }
  return f.back().value;
}

}  // namespace pennalo::animation
