// State views: the parts of a screen that follow a holder.
//
//  - StateView<S> rebuilds its content from the holder's state: once when it
//    is created (for the current state) and again for every new state that
//    passes `buildWhen` (all, by default). The builder returns a managed
//    widget (or nullptr for nothing); the old content is destroyed.
//  - StateReaction<S> runs a reaction (navigate, show a snack bar, drive the
//    mascot) for every new state that passes `listenWhen`; optionally once
//    for the current state at creation.
//
// Both subscribe with Cubit::listen, so states arrive from the loop after
// the emitting operation has continued. The subscription ends when the view
// (or the reaction object) is destroyed. Builders and reactions run inside
// the error boundary. The holder must outlive them (holders live as long as
// the root object).
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <utility>

#include "async/cubit.h"
#include "toolkit/error_boundary.h"

namespace pennalo::toolkit {

template <class S>
using StatePtr = typename async::Cubit<S>::StatePtr;

template <class S>
class StateReaction {
 public:
  using Reaction = std::function<void(const StatePtr<S>&)>;
  using Condition = std::function<bool(const StatePtr<S>& previous, const StatePtr<S>& next)>;

  StateReaction(async::Cubit<S>& cubit, Reaction reaction, Condition listenWhen = {},
                bool runForCurrentState = false)
      : reaction_(std::move(reaction)), listenWhen_(std::move(listenWhen)), last_(cubit.state()) {
    subscription_ = cubit.listen([this](const StatePtr<S>& state) { onState(state); });
    if (runForCurrentState) guard([&] { reaction_(last_); });
  }
  StateReaction(const StateReaction&) = delete;
  StateReaction& operator=(const StateReaction&) = delete;

  void cancel() { subscription_.cancel(); }

 private:
  void onState(const StatePtr<S>& state) {
    auto previous = std::exchange(last_, state);
    if (listenWhen_ && !listenWhen_(previous, state)) return;
    guard([&] { reaction_(state); });
  }

  Reaction reaction_;
  Condition listenWhen_;
  StatePtr<S> last_;
  async::Subscription subscription_;
};

template <class S>
class StateView : public Gtk::Box {
 public:
  using Builder = std::function<Gtk::Widget*(const StatePtr<S>&)>;
  using Condition = std::function<bool(const StatePtr<S>& previous, const StatePtr<S>& next)>;

  StateView(async::Cubit<S>& cubit, Builder builder, Condition buildWhen = {})
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
        builder_(std::move(builder)),
        buildWhen_(std::move(buildWhen)),
        last_(cubit.state()) {
    rebuild();
    subscription_ = cubit.listen([this](const StatePtr<S>& state) {
      auto previous = std::exchange(last_, state);
      if (buildWhen_) {
        bool build = false;
        guard([&] { build = buildWhen_(previous, state); });
        if (!build) return;
      }
      shown_ = state;
      rebuild();
    });
    shown_ = last_;
  }

  // Builds the content again for the state it last built from.
  void rebuild() {
    if (content_) remove(*content_);
    content_ = nullptr;
    const StatePtr<S>& state = shown_ ? shown_ : last_;
    Gtk::Widget* built = nullptr;
    guard([&] { built = builder_(state); });
    if (!built) return;
    content_ = built;
    pack_start(*content_, Gtk::PACK_EXPAND_WIDGET);
    content_->show_all();
  }

  Gtk::Widget* content() const { return content_; }

 private:
  Builder builder_;
  Condition buildWhen_;
  StatePtr<S> last_;
  StatePtr<S> shown_;
  Gtk::Widget* content_ = nullptr;
  async::Subscription subscription_;
};

}  // namespace pennalo::toolkit
