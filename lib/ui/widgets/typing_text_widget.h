// TypingTextWidget: a label that types texts out one after the other, in an
// endless loop — each text character by character (kCharacterDuration per
// character), then held complete for kHoldDuration, then the next one.
//
// The time comes from the injected Clock; a GLib timeout only wakes the
// widget when the next character is due, and it runs only while the label
// is on screen (mapped). Hidden, the animation stands still and keeps its
// position; shown again, it goes on from there. No timer is left behind.
//
// The accessible name is fixed (all texts, comma-separated, unless the
// caller sets another), so a screen reader does not follow every character.
#pragma once

#include <glibmm/main.h>
#include <gtkmm/label.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/dates/clock.h"

namespace pennalo {

// The typing schedule, a pure function of the time since the start.
class TypingSchedule {
 public:
  static constexpr std::chrono::milliseconds kCharacterDuration{40};
  static constexpr std::chrono::milliseconds kHoldDuration{1000};

  explicit TypingSchedule(std::vector<std::string> texts);

  // The text shown `elapsed` after the start. Within a text's turn, after
  // k × 40 ms its first k characters (UTF-8 characters, not bytes) are
  // shown, so a turn starts empty; from n × 40 ms on all n are shown until
  // the turn ends 1 s later.
  std::string textAt(std::chrono::milliseconds elapsed) const;
  // The time from `elapsed` until the shown text changes next (> 0).
  std::chrono::milliseconds untilNextChange(std::chrono::milliseconds elapsed) const;
  // The length of one round through all texts.
  std::chrono::milliseconds cycle() const { return cycle_; }
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  // The text whose turn it is and the time into that turn.
  std::pair<std::size_t, std::chrono::milliseconds> turnAt(std::chrono::milliseconds elapsed) const;
  std::chrono::milliseconds turnLength(std::size_t index) const;

  std::vector<std::string> texts_;
  std::vector<long> lengths_;  // in characters
  std::chrono::milliseconds cycle_{0};
};

class TypingTextWidget : public Gtk::Label {
 public:
  TypingTextWidget(std::vector<std::string> texts, const Clock& clock = Clock::system());
  ~TypingTextWidget() override;

  // Reads the clock, shows the text due now and, while mapped, sets the
  // timer for the next change. The timer calls it; tests call it after
  // moving their clock.
  void update();

  // Whether the wake-up timer is set (only while mapped).
  bool isRunning() const { return timer_.connected(); }
  // The time into the animation (standing still while hidden).
  std::chrono::milliseconds elapsed() const;
  const TypingSchedule& schedule() const { return schedule_; }

 protected:
  void on_map() override;
  void on_unmap() override;

 private:
  void schedule(std::chrono::milliseconds delay);

  TypingSchedule schedule_;
  const Clock& clock_;
  // While running: the clock's time at the animation's start (shifted by
  // the time spent hidden). While stopped: the position it stopped at.
  DateTime start_;
  std::chrono::milliseconds stoppedAt_{0};
  bool running_ = false;
  sigc::connection timer_;
};

}  // namespace pennalo
