// The demo's notion of "today": the civil date and time in the school's time
// zone (Europe/Berlin), whatever zone the machine runs in. All demo data is
// computed from it, so the demo always looks current. A fixed date can be
// given (--today) for reproducible runs; the time of day then stays the real one.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pennalo::devserver {

using Day = std::chrono::sys_days;

class DemoCalendar {
 public:
  // `fixedToday`: overrides the date; nullopt uses the current date in Berlin.
  explicit DemoCalendar(std::optional<Day> fixedToday = std::nullopt);

  Day today() const;
  // Minutes since local midnight in Berlin, now.
  int minutesOfDay() const;

  // Monday of the school week that the timetable shows: this week's Monday
  // from Monday to Friday, the coming Monday on Saturday and Sunday.
  Day schoolWeekMonday() const;
  // The next `count` school days (Monday to Friday) starting with today when
  // today is one.
  std::vector<Day> nextSchoolDays(int count) const;
  // Start of the school year that today belongs to (1 August).
  Day schoolYearStart() const;

 private:
  std::optional<Day> fixedToday_;
};

// Parses "yyyy-MM-dd"; nullopt for anything else or an impossible date.
std::optional<Day> parseIsoDate(const std::string& text);
bool isSchoolDay(Day day);
// 1 = Monday … 7 = Sunday.
unsigned isoWeekday(Day day);
unsigned isoWeekNumber(Day day);
// German weekday name ("Montag" … "Sonntag").
std::string germanWeekday(Day day);
std::string formatIso(Day day);     // yyyy-MM-dd
std::string formatGerman(Day day);  // dd.MM.yyyy
// "yyyy-MM-dd HH:mm:00.000", local time without zone, as the app writes it.
std::string formatLocalDateTime(Day day, int minutesOfDay);
int yearOf(Day day);
int monthOf(Day day);

}  // namespace pennalo::devserver
