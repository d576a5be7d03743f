// The runtime of the vector animation: an Artboard (one playing instance of
// an asset) and the StateMachineController that drives it.
//
// Nothing here needs a display: tests advance the clock by hand and read
// the state and the pose; the mascot widget advances on the frame clock and
// draws with Cairo.
//
// Each advance: number inputs follow their values (with the input's
// smoothing), the machine takes at most one transition (the entry state
// passes on at once), the pose is computed from the state's animation and
// bindings, blended from the previous pose while a transition runs, and
// then state changes are reported, in order, to the callback.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/vector_animation.h"

namespace pennalo::animation {

class StateMachineController;

// A handle to one input of a state machine. Setting a value takes effect at
// the next advance.
class SMIInput {
 public:
  virtual ~SMIInput() = default;
  const std::string& name() const { return definition_->name; }
  InputDefinition::Kind kind() const { return definition_->kind; }

 protected:
  SMIInput(const InputDefinition& definition, double& value)
      : definition_(&definition), value_(&value) {}
  const InputDefinition* definition_;
  double* value_;
};

class SMIBool : public SMIInput {
 public:
  SMIBool(const InputDefinition& definition, double& value) : SMIInput(definition, value) {}
  bool value() const { return *value_ != 0; }
  void setValue(bool v) { *value_ = v ? 1 : 0; }
};

class SMINumber : public SMIInput {
 public:
  SMINumber(const InputDefinition& definition, double& value) : SMIInput(definition, value) {}
  double value() const { return *value_; }
  void setValue(double v) { *value_ = v; }
};

class Artboard {
 public:
  explicit Artboard(std::shared_ptr<const VectorAnimation> asset);
  ~Artboard();
  Artboard(const Artboard&) = delete;
  Artboard& operator=(const Artboard&) = delete;

  const VectorAnimation& asset() const { return *asset_; }
  const std::shared_ptr<const VectorAnimation>& sharedAsset() const { return asset_; }
  double width() const { return asset_->width; }
  double height() const { return asset_->height; }

  // Attaches a controller; the artboard owns it and advances it.
  StateMachineController& addController(std::unique_ptr<StateMachineController> controller);

  // Advances every controller by `seconds` and takes over their pose.
  void advance(double seconds);

  // Draws the current pose into a `width` × `height` area at the origin of
  // `cr`, scaled to fit inside and centred.
  void draw(cairo_t* cr, double width, double height) const;

  // The current value of a node's property (for tests).
  double value(std::string_view node, Property property) const;

 private:
  std::shared_ptr<const VectorAnimation> asset_;
  std::vector<double> base_;
  std::vector<double> pose_;
  std::vector<std::unique_ptr<StateMachineController>> controllers_;
};

class StateMachineController {
 public:
  using OnStateChange =
      std::function<void(const std::string& machineName, const std::string& stateName)>;

  // The controller of the named state machine of the artboard's asset, or
  // null when the asset has none of that name.
  static std::unique_ptr<StateMachineController> fromArtboard(const Artboard& artboard,
                                                              std::string_view machineName,
                                                              OnStateChange onStateChange = {});
  ~StateMachineController();

  // The input of that name, or null.
  SMIInput* findInput(std::string_view name);
  template <class T>
  T* findInput(std::string_view name) {
    return dynamic_cast<T*>(findInput(name));
  }

  const std::string& machineName() const { return machine_->name; }
  // The current state's name (the entry state's before the first advance).
  const std::string& stateName() const { return machine_->states[current_].name; }
  bool isBlending() const { return blendTime_ < blendDuration_; }
  // A number input's value as the drawing currently shows it (smoothed).
  double shownValue(std::string_view input) const;

  // Called by the artboard: advances and writes the pose.
  void advance(double seconds, const std::vector<double>& base, std::vector<double>& pose);

 private:
  StateMachineController(std::shared_ptr<const VectorAnimation> asset,
                         const StateMachineDefinition& machine, OnStateChange onStateChange);
  const Transition* findTransition(double previousTime, double time, bool entry) const;
  bool holds(const Condition& condition) const;
  void take(const Transition& transition);
  void computePose(const std::vector<double>& base, std::vector<double>& pose) const;

  std::shared_ptr<const VectorAnimation> asset_;
  const StateMachineDefinition* machine_;
  OnStateChange onStateChange_;
  std::vector<double> values_;  // raw input values (booleans 0/1)
  std::vector<double> shown_;   // smoothed number values
  std::vector<std::unique_ptr<SMIInput>> inputs_;
  int current_ = 0;
  double stateTime_ = 0;
  double blendTime_ = 0, blendDuration_ = 0;
  bool started_ = false;
  std::vector<double> snapshot_;  // the pose a running transition starts from
  std::vector<double> lastPose_;
  std::vector<std::string> pendingReports_;
};

}  // namespace pennalo::animation
