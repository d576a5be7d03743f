// DateTime: a point in time together with the way it is viewed, either in the
// device's local time zone or in UTC. The calendar fields (year .. microsecond,
// weekday) are those of that view. Local time follows the process time zone
// (TZ / the system zone) through the C library.
//
// Value semantics, immutable. `operator==` is true when both the instant and
// the view (local or UTC) are equal; `isAtSameMomentAs` compares the instant
// only; `compareTo`, `isBefore` and `isAfter` order by instant.
//
// Constructors normalise overflowing fields the way calendar arithmetic
// expects (month 13 is January of the next year, day 0 is the last day of the
// previous month), so `DateTime(y, m, d + 1)` is the next calendar day.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pennalo {

using Duration = std::chrono::microseconds;

// A text that is not a date in the expected form.
class DateFormatError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class DateTime {
 public:
  // Weekday numbers as returned by weekday().
  static constexpr int kMonday = 1;
  static constexpr int kSunday = 7;

  // Local time.
  explicit DateTime(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                    int second = 0, int millisecond = 0, int microsecond = 0);
  static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                      int second = 0, int millisecond = 0, int microsecond = 0);
  static DateTime fromMicrosecondsSinceEpoch(std::int64_t us, bool isUtc = false);
  static DateTime fromMillisecondsSinceEpoch(std::int64_t ms, bool isUtc = false);

  // The current time of the system clock, local. App code takes the time
  // from an injected Clock instead (clock.h).
  static DateTime systemNow();

  // ISO 8601 date or date-time: a year of four to six digits (optionally
  // signed), month and day of two digits, "-" between them or nothing;
  // optionally "T" or a blank and a time: hours, then optionally minutes,
  // seconds and a fraction after "." or "," (digits past the sixth are
  // ignored), with ":" between the parts or not; after a time optionally a
  // zone, "Z"/"z" or a sign with hours and optional minutes (a blank may
  // precede it). Without a zone the value is local time; with a zone it is
  // the UTC value of that instant. Field values out of range (month 13,
  // 31 February, hour 25) are refused. Throws DateFormatError.
  static DateTime parse(std::string_view text);
  static std::optional<DateTime> tryParse(std::string_view text);

  // Strict calendar dates at local midnight: "dd.MM.yyyy" and "yyyy-MM-dd"
  // with exactly those digit counts and a valid day. Throw DateFormatError.
  static DateTime parseDayMonthYear(std::string_view text);
  static DateTime parseYearMonthDay(std::string_view text);
  // Their inverses: the date's fields as "dd.MM.yyyy" and "yyyy-MM-dd", the
  // text formatDate gives for these patterns for years 1 to 9999 — without
  // ICU, which a process that formats nothing else (the background runner)
  // then does not load at all.
  std::string toDayMonthYear() const;
  std::string toYearMonthDay() const;
  // "HH:mm", as formatDate writes it.
  std::string toHourMinute() const;

  int year() const { return year_; }
  int month() const { return month_; }
  int day() const { return day_; }
  int hour() const { return hour_; }
  int minute() const { return minute_; }
  int second() const { return second_; }
  int millisecond() const { return millisecond_; }
  int microsecond() const { return microsecond_; }
  int weekday() const { return weekday_; }  // 1 = Monday .. 7 = Sunday
  bool isUtc() const { return isUtc_; }
  std::int64_t microsecondsSinceEpoch() const { return us_; }
  std::int64_t millisecondsSinceEpoch() const;
  // Offset of this view from UTC (zero for UTC values).
  Duration timeZoneOffset() const { return Duration(offsetUs_); }

  DateTime toUtc() const { return fromMicrosecondsSinceEpoch(us_, true); }
  DateTime toLocal() const { return fromMicrosecondsSinceEpoch(us_, false); }

  // Exact duration arithmetic on the instant (a day across a DST change is
  // 24 hours, not a calendar day).
  DateTime add(Duration d) const { return fromMicrosecondsSinceEpoch(us_ + d.count(), isUtc_); }
  DateTime subtract(Duration d) const { return add(-d); }
  // this - other.
  Duration difference(const DateTime& other) const { return Duration(us_ - other.us_); }

  // Calendar arithmetic: the same wall-clock time `days` calendar days later
  // (earlier when negative), in the same view.
  DateTime addCalendarDays(int days) const;
  // Midnight of this day, in the same view.
  DateTime startOfDay() const;

  bool isSameDay(const DateTime& other) const {
    return year_ == other.year_ && month_ == other.month_ && day_ == other.day_;
  }

  int compareTo(const DateTime& other) const { return us_ < other.us_ ? -1 : us_ > other.us_; }
  bool isBefore(const DateTime& other) const { return us_ < other.us_; }
  bool isAfter(const DateTime& other) const { return us_ > other.us_; }
  bool isAtSameMomentAs(const DateTime& other) const { return us_ == other.us_; }
  bool operator==(const DateTime& other) const {
    return us_ == other.us_ && isUtc_ == other.isUtc_;
  }

  // "2024-07-31 00:00:00.000": year-month-day, a blank, hours:minutes:
  // seconds.milliseconds, three more digits when the microseconds are not
  // zero, and "Z" for a UTC value. parse() reads it back to an equal value.
  std::string toString() const;
  // As toString() but with "T" between date and time (and six-digit signed
  // years outside 0..9999).
  std::string toIso8601String() const;

 private:
  DateTime() = default;
  void fillFields();

  std::int64_t us_ = 0;
  std::int64_t offsetUs_ = 0;
  bool isUtc_ = false;
  int year_ = 1970, month_ = 1, day_ = 1, hour_ = 0, minute_ = 0, second_ = 0;
  int millisecond_ = 0, microsecond_ = 0, weekday_ = 4;
};

// The date extension of the app: same year, month and day as stored, with no
// time-zone conversion.
struct SameDay {
  static bool isSameDay(const DateTime& a, const DateTime& b) { return a.isSameDay(b); }
};

}  // namespace pennalo

template <>
struct std::hash<pennalo::DateTime> {
  std::size_t operator()(const pennalo::DateTime& d) const noexcept {
    return std::hash<std::int64_t>()(d.microsecondsSinceEpoch()) ^ (d.isUtc() ? 1u : 0u);
  }
};
