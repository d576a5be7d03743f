/*
 * Plays a vector animation. An Artboard keeps the asset's base values and the current pose as flat
 * arrays with one slot per node and property, and each attached StateMachineController rewrites
 * the pose on every advance. A controller keeps the raw input values and their smoothed shown
 * values, and takes transitions whose conditions hold. It builds the pose from the current state's
 * timeline and the input bindings, and blends it from the last pose while a transition runs.
 * Artboard::draw then turns the pose into Cairo paths, composing each node's transform and opacity
 * with its parent's.
 */
#include "platform/animation/state_machine.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace pennalo::animation {

namespace {

// Node n's properties occupy the block that starts at n * kPropertyCount, in Property order.
std::size_t slot(int node, Property p) { return std::size_t(node) * kPropertyCount + int(p); }

// Cubic ease-in-out, giving 0.5 at t = 0.5. For example, t = 0.25 gives 4·0.25³ = 0.0625, and t =
// 0.75 gives 1 − 0.5³/2 = 0.9375.
double blendCurve(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }

// Channels are stored as 0–255 and the node's opacity scales the alpha, so alpha 255 at opacity
// 0.5 becomes 0.5.
void setSource(cairo_t* cr, const Color& c, double opacity) {
  cairo_set_source_rgba(cr, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0,
                        c.alpha() / 255.0 * opacity);
}

}  // namespace

// ---- Artboard --------------------------------------------------------------

Artboard::Artboard(std::shared_ptr<const VectorAnimation> asset) : asset_(std::move(asset)) {
  if (!asset_) throw std::invalid_argument("Artboard needs an asset");
  // The pose starts as a copy of the base, so `value()` read before any advance returns the
  // asset's base values.
  base_.resize(asset_->nodes.size() * kPropertyCount);
  for (std::size_t n = 0; n < asset_->nodes.size(); ++n)
    for (int p = 0; p < kPropertyCount; ++p)
      base_[n * kPropertyCount + p] = asset_->nodes[n].base[p];
  pose_ = base_;
}

Artboard::~Artboard() = default;

StateMachineController& Artboard::addController(
    std::unique_ptr<StateMachineController> controller) {
  if (!controller) throw std::invalid_argument("no controller");
  controllers_.push_back(std::move(controller));
  return *controllers_.back();
}

void Artboard::advance(double seconds) {
  if (seconds < 0) seconds = 0;
  // computePose starts each controller from `base_` and overwrites the whole pose, so with several
  // controllers the last one's pose is what remains.
  for (auto& c : controllers_) c->advance(seconds, base_, pose_);
}

double Artboard::value(std::string_view node, Property property) const {
  int index = asset_->nodeIndex(node);
  if (index < 0) throw std::invalid_argument("unknown node " + std::string(node));
  return pose_[slot(index, property)];
}

void Artboard::draw(cairo_t* cr, double width, double height) const {
  if (width <= 0 || height <= 0) return;
  // Uniform scale to fit, then centred. A 200×100 asset in a 400×400 area gets scale min(2, 4) =
  // 2; it is drawn 400×200 and shifted (400 − 200)/2 = 100 down.
  double scale = std::min(width / asset_->width, height / asset_->height);
  cairo_save(cr);
  cairo_translate(cr, (width - asset_->width * scale) / 2, (height - asset_->height * scale) / 2);
  cairo_scale(cr, scale, scale);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

  const auto& nodes = asset_->nodes;
  // World transforms and opacities are filled in node order, and a child reads
  // `world[node.parent]`. Parents must therefore come before their children in `nodes`.
  std::vector<cairo_matrix_t> world(nodes.size());
  std::vector<double> alpha(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Node& node = nodes[i];
    auto v = [&](Property p) { return pose_[slot(int(i), p)]; };
    cairo_matrix_t local;
    // The local transform applies scale, then rotation (degrees converted to radians), then
    // translation. Multiplying by the parent's world matrix applies the parent's transform after
    // the child's own.
    cairo_matrix_init_translate(&local, v(Property::x), v(Property::y));
    cairo_matrix_rotate(&local, v(Property::rotation) * std::numbers::pi / 180);
    cairo_matrix_scale(&local, v(Property::scaleX), v(Property::scaleY));
    if (node.parent >= 0) {
      cairo_matrix_multiply(&world[i], &local, &world[node.parent]);
      alpha[i] = alpha[node.parent] * v(Property::opacity);
    } else {
      world[i] = local;
      alpha[i] = v(Property::opacity);
    }
    // Groups and nearly invisible nodes draw nothing here. Their world matrix and opacity are
    // still recorded, because their children read them.
    if (node.type == Node::Type::group || alpha[i] <= 0.001) continue;
    // Degenerate scales (a closed eye) would make the matrix singular.
    if (std::abs(v(Property::scaleX)) < 1e-4 || std::abs(v(Property::scaleY)) < 1e-4) continue;

    // Each node draws in its own world transform; the matching restore undoes it before the next
    // node.
    cairo_save(cr);
    cairo_transform(cr, &world[i]);
    cairo_new_path(cr);
    switch (node.type) {
      case Node::Type::ellipse: {
        double rx = v(Property::rx), ry = v(Property::ry);
        if (rx <= 0 || ry <= 0) break;
        cairo_save(cr);
        // A unit circle scaled by rx and ry gives an ellipse centred on the node. Restoring right
        // away means the later stroke width is not scaled by rx and ry.
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
        cairo_restore(cr);
        break;
      }
      case Node::Type::rect: {
        double w = v(Property::width), h = v(Property::height);
        // The corner radius is limited to half the shorter side. With w = 40, h = 10 and radius 8,
        // r = 5, so the short ends become semicircles.
        double r = std::min({v(Property::radius), w / 2, h / 2});
        // The rectangle is centred on the node's origin, and its corners are traced clockwise
        // starting at the top right.
        double x = -w / 2, y = -h / 2;
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
        cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
        cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
        cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 1.5 * std::numbers::pi);
        cairo_close_path(cr);
        break;
      }
      case Node::Type::path:
        for (const PathSegment& s : node.path) {
          switch (s.kind) {
            case PathSegment::Kind::move:
              cairo_move_to(cr, s.x, s.y);
              break;
            case PathSegment::Kind::line:
              cairo_line_to(cr, s.x, s.y);
              break;
            case PathSegment::Kind::cubic:
              cairo_curve_to(cr, s.x1, s.y1, s.x2, s.y2, s.x, s.y);
              break;
            case PathSegment::Kind::close:
              cairo_close_path(cr);
              break;
          }
        }
        break;
      case Node::Type::arc: {
        // Sweep is the fraction of a full turn, clamped to 0..1. For example, 0.25 draws a quarter
        // circle that starts at the node's startAngle.
        double sweep = std::clamp(v(Property::sweep), 0.0, 1.0);
        if (sweep <= 0) break;
        double start = node.startAngle * std::numbers::pi / 180;
        cairo_arc(cr, 0, 0, v(Property::radius), start, start + sweep * 2 * std::numbers::pi);
        break;
      }
      case Node::Type::text: {
        std::string text = node.text;
        // Only the first "{value}" is replaced (7 is its length), with the value property rounded
        // to a whole number: 41.6 becomes "42".
        auto at = text.find("{value}");
        if (at != std::string::npos)
          text.replace(at, 7, std::to_string(static_cast<long>(std::lround(v(Property::value)))));
        cairo_select_font_face(cr, node.fontFamily.c_str(), CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, node.fontSize);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.c_str(), &extents);
        // Uses the text extents to centre the text's ink box on the node's origin.
        cairo_move_to(cr, -extents.width / 2 - extents.x_bearing,
                      -extents.height / 2 - extents.y_bearing);
        cairo_text_path(cr, text.c_str());
        break;
      }
      case Node::Type::group:
        break;
    }
    // A gradient takes precedence over a plain fill, and its stop alphas are multiplied by the
    // node's opacity. The preserve variants keep the path for the stroke that follows.
    if (node.gradient) {
      const LinearGradient& g = *node.gradient;
      cairo_pattern_t* pattern = cairo_pattern_create_linear(g.x1, g.y1, g.x2, g.y2);
      for (const GradientStop& s : g.stops)
        cairo_pattern_add_color_stop_rgba(pattern, s.offset, s.color.red() / 255.0,
                                          s.color.green() / 255.0, s.color.blue() / 255.0,
                                          s.color.alpha() / 255.0 * alpha[i]);
      cairo_set_source(cr, pattern);
      cairo_fill_preserve(cr);
      cairo_pattern_destroy(pattern);
    } else if (node.fill) {
      setSource(cr, *node.fill, alpha[i]);
      cairo_fill_preserve(cr);
    }
    // The stroke is drawn over the fill, and only when its width is positive. That width is in the
    // node's world units, so parent scaling affects it.
    if (node.stroke && v(Property::strokeWidth) > 0) {
      setSource(cr, *node.stroke, alpha[i]);
      cairo_set_line_width(cr, v(Property::strokeWidth));
      cairo_stroke_preserve(cr);
    }
    // The path is cleared so the next node starts with an empty one.
    cairo_new_path(cr);
    cairo_restore(cr);
  }
  cairo_restore(cr);
}

// ---- StateMachineController -------------------------------------------------

std::unique_ptr<StateMachineController> StateMachineController::fromArtboard(
    const Artboard& artboard, std::string_view machineName, OnStateChange onStateChange) {
  // The controller shares ownership of the asset, so `machine_`, which points into that asset,
  // stays valid as long as the controller does.
  auto asset = artboard.sharedAsset();
  const StateMachineDefinition* machine = artboard.asset().stateMachine(machineName);
  if (!machine) return nullptr;
  // The constructor is private, so this uses `new` instead of make_unique.
  return std::unique_ptr<StateMachineController>(
      new StateMachineController(std::move(asset), *machine, std::move(onStateChange)));
}

StateMachineController::StateMachineController(std::shared_ptr<const VectorAnimation> asset,
                                               const StateMachineDefinition& machine,
                                               OnStateChange onStateChange)
    : asset_(std::move(asset)), machine_(&machine), onStateChange_(std::move(onStateChange)) {
  // `values_` is fully built before any handle takes an address into it and is never resized
  // afterwards, so those addresses stay valid. `shown_` starts at the initial values, so smoothing
  // begins from them.
  values_.reserve(machine.inputs.size());
  for (const InputDefinition& input : machine.inputs) values_.push_back(input.initial);
  shown_ = values_;
  for (std::size_t i = 0; i < machine.inputs.size(); ++i) {
    // Boolean inputs get an SMIBool and every other kind an SMINumber; the templated findInput
    // then tells them apart with dynamic_cast.
    if (machine.inputs[i].kind == InputDefinition::Kind::boolean)
      inputs_.push_back(std::make_unique<SMIBool>(machine.inputs[i], values_[i]));
    else
      inputs_.push_back(std::make_unique<SMINumber>(machine.inputs[i], values_[i]));
  }
}

StateMachineController::~StateMachineController() = default;

SMIInput* StateMachineController::findInput(std::string_view name) {
  // Returns the first input whose name matches.
  for (auto& input : inputs_)
    if (input->name() == name) return input.get();
  return nullptr;
}

double StateMachineController::shownValue(std::string_view input) const {
  for (std::size_t i = 0; i < machine_->inputs.size(); ++i)
    if (machine_->inputs[i].name == input) return shown_[i];
  throw std::invalid_argument("unknown input " + std::string(input));
}

bool StateMachineController::holds(const Condition& c) const {
  // Conditions test the raw value, not the smoothed one; booleans compare as 0 or 1.
  double v = values_[c.input];
  switch (c.op) {
    case Condition::Op::eq:
      return v == c.value;
    case Condition::Op::ne:
      return v != c.value;
    case Condition::Op::lt:
      return v < c.value;
    case Condition::Op::le:
      return v <= c.value;
    case Condition::Op::gt:
      return v > c.value;
    case Condition::Op::ge:
      return v >= c.value;
  }
  return false;
}

const Transition* StateMachineController::findTransition(double previousTime, double time,
                                                         bool entry) const {
  const StateDefinition& state = machine_->states[current_];
  // Transitions are checked in definition order and the first whose conditions hold wins.
  // Any-state transitions (`from` < 0) never target the current state and are not considered
  // during the entry pass.
  for (const Transition& t : machine_->transitions) {
    bool applies = t.from == current_ || (t.from < 0 && t.to != current_ && !entry);
    if (!applies) continue;
    if (!std::all_of(t.conditions.begin(), t.conditions.end(),
                     [&](const Condition& c) { return holds(c); }))
      continue;
    // exitAtEnd waits for the state's timeline to finish. A looping timeline counts as finished
    // each time it crosses a multiple of its duration: with duration 2, previous 1.9 and time 2.1,
    // floor 0 < floor 1. A state without a timeline ignores exitAtEnd.
    if (t.exitAtEnd && state.timeline >= 0) {
      const Timeline& timeline = asset_->timelines[state.timeline];
      bool ended = timeline.loop ? std::floor(previousTime / timeline.duration) <
                                       std::floor(time / timeline.duration)
                                 : time >= timeline.duration;
      if (!ended) continue;
    }
    return &t;
  }
  return nullptr;
}

void StateMachineController::take(const Transition& t) {
  // The blend starts from the pose last shown, and both the state time and the blend clock
  // restart. A zero duration makes isBlending false at once, because 0 < 0 fails.
  snapshot_ = lastPose_;
  blendDuration_ = t.duration;
  blendTime_ = 0;
  current_ = t.to;
  stateTime_ = 0;
  pendingReports_.push_back(machine_->states[current_].name);
}

void StateMachineController::computePose(const std::vector<double>& base,
                                         std::vector<double>& pose) const {
  // The pose is built in layers: base values, then the timeline's tracks, then bindings, then the
  // blend. Tracks are read at the state time, which wraps for a looping timeline and holds at the
  // end otherwise.
  pose = base;
  const StateDefinition& state = machine_->states[current_];
  if (state.timeline >= 0) {
    const Timeline& timeline = asset_->timelines[state.timeline];
    double t = timeline.loop ? std::fmod(stateTime_, timeline.duration)
                             : std::min(stateTime_, timeline.duration);
    for (const Track& track : timeline.tracks)
      pose[slot(track.node, track.property)] = evaluate(track, t);
  }
  for (const Binding& b : machine_->bindings) {
    // A binding with no listed states applies in every state.
    if (!b.states.empty() &&
        std::find(b.states.begin(), b.states.end(), current_) == b.states.end())
      continue;
    // Maps the shown input linearly and clamps it. With in 0..100, out 0..1 and shown 25, the
    // result is 0.25; a shown value of 150 gives 1.
    double f = std::clamp((shown_[b.input] - b.inFrom) / (b.inTo - b.inFrom), 0.0, 1.0);
    pose[slot(b.node, b.property)] = b.outFrom + f * (b.outTo - b.outFrom);
  }
  if (isBlending() && snapshot_.size() == pose.size()) {
    // The eased fraction of the blend: halfway through, m = 0.5, so each slot sits midway between
    // the snapshot and the new pose.
    double m = blendCurve(std::clamp(blendTime_ / blendDuration_, 0.0, 1.0));
    for (std::size_t i = 0; i < pose.size(); ++i)
      pose[i] = snapshot_[i] + (pose[i] - snapshot_[i]) * m;
  }
}

void StateMachineController::advance(double seconds, const std::vector<double>& base,
                                     std::vector<double>& pose) {
  // On the first advance the last pose is the base, so a transition taken now blends from the base
  // values.
  if (lastPose_.empty()) lastPose_ = base;

  for (std::size_t i = 0; i < values_.size(); ++i) {
    double lag = machine_->inputs[i].smoothing;
    if (machine_->inputs[i].kind == InputDefinition::Kind::number && lag > 0)
      shown_[i] += (values_[i] - shown_[i]) * (1 - std::exp(-seconds / lag));
    else
      shown_[i] = values_[i];
  }

  // The entry state passes on at once (a bounded chain, in case the asset
  // leads from entry to entry-like states).
  if (!started_) started_ = true;
  // State 0 is the entry state. The loop repeats only while transitions lead back to state 0, and
  // stops after 8.
  for (int hops = 0; current_ == 0 && hops < 8; ++hops) {
    const Transition* t = findTransition(0, 0, true);
    if (!t) break;
    take(*t);
  }

  // The time is advanced first, so exitAtEnd sees the interval from `previous` to `stateTime_`.
  // Outside the entry pass at most one transition is taken per advance, and the new state starts
  // at time 0.
  double previous = stateTime_;
  stateTime_ += seconds;
  blendTime_ += seconds;
  if (current_ != 0) {
    if (const Transition* t = findTransition(previous, stateTime_, false)) take(*t);
  }

  computePose(base, pose);
  // Kept so that the next `take` snapshots exactly what was last drawn.
  lastPose_ = pose;

  // Pending names are emptied before the callbacks run, so each state change is reported once, in
  // the order the states were taken.
  auto reports = std::move(pendingReports_);
  pendingReports_.clear();
  if (onStateChange_)
    for (const std::string& state : reports) onStateChange_(machine_->name, state);
}

}  // namespace pennalo::animation
