// The source of "now" for app code. Every reading of the current local time
// goes through an injected Clock, so tests choose the day and the hour.
#pragma once

#include "platform/dates/date_time.h"

namespace pennalo {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current time, local.
  virtual DateTime now() const = 0;

  // The process-wide system clock (lives for the whole run).
  static Clock& system();
};

class SystemClock final : public Clock {
 public:
  DateTime now() const override { return DateTime::systemNow(); }
};

// A clock that stands still until it is set or advanced (tests, tools).
class FixedClock final : public Clock {
 public:
  explicit FixedClock(DateTime at) : now_(at) {}
  DateTime now() const override { return now_; }
  void set(DateTime at) { now_ = at; }
  void advance(Duration by) { now_ = now_.add(by); }

 private:
  DateTime now_;
};

}  // namespace pennalo
