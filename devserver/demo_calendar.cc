/*
 * Derives the demo's dates from the current civil time in Europe/Berlin, read through GLib, and
 * converts between chrono day counts and the ISO and German strings the demo JSON uses. Every
 * DemoCalendar member starts from today(), which returns the fixed date when one was given and
 * otherwise asks GLib. minutesOfDay always reads the live clock. The free functions keep no state
 * and work on Day values only.
 */
#include "demo_calendar.h"

#include <glib.h>

#include <cstdio>
#include <stdexcept>

namespace pennalo::devserver {
namespace {

using namespace std::chrono;

// The current civil date and time in Berlin.
struct BerlinNow {
  Day day;
  int minutes;
};

BerlinNow berlinNow() {
  GTimeZone* zone = g_time_zone_new_identifier("Europe/Berlin");
  // GLib returns null when the time zone database lacks the identifier; throwing here stops every
  // calendar call rather than letting a wrong zone go unnoticed.
  if (zone == nullptr) throw std::runtime_error("time zone Europe/Berlin is not installed");
  GDateTime* now = g_date_time_new_now(zone);
  // The three GLib fields are combined into a day count, and the clock time becomes minutes since
  // midnight, so 14:05 gives 14*60+5 = 845.
  BerlinNow out{Day{year{g_date_time_get_year(now)} / month{unsigned(g_date_time_get_month(now))} /
                    day{unsigned(g_date_time_get_day_of_month(now))}},
                g_date_time_get_hour(now) * 60 + g_date_time_get_minute(now)};
  g_date_time_unref(now);
  g_time_zone_unref(zone);
  return out;
}

year_month_day ymd(Day d) { return year_month_day{d}; }

}  // namespace

DemoCalendar::DemoCalendar(std::optional<Day> fixedToday) : fixedToday_(fixedToday) {}

Day DemoCalendar::today() const { return fixedToday_ ? *fixedToday_ : berlinNow().day; }

int DemoCalendar::minutesOfDay() const { return berlinNow().minutes; }

Day DemoCalendar::schoolWeekMonday() const {
  Day t = today();
  unsigned wd = isoWeekday(t);
  // Saturday (6) moves ahead 2 days and Sunday (7) ahead 1, both to the coming Monday; a weekday
  // steps back wd-1 days, so Wednesday (3) goes back 2.
  if (wd >= 6) return t + days{8 - wd};
  return t - days{wd - 1};
}

std::vector<Day> DemoCalendar::nextSchoolDays(int count) const {
  std::vector<Day> out;
  // The loop stops only once `count` school days are collected, so a count of zero or less returns
  // an empty vector. On a Friday with count 3 it yields Friday, Monday and Tuesday.
  for (Day d = today(); int(out.size()) < count; d += days{1}) {
    if (isSchoolDay(d)) out.push_back(d);
  }
  return out;
}

Day DemoCalendar::schoolYearStart() const {
  year_month_day t = ymd(today());
  // January to July belong to the school year that began the previous August, so a date in March
  // of year Y gives 1 August of Y-1.
  int y = int(t.year()) - (unsigned(t.month()) < 8 ? 1 : 0);
  return Day{year{y} / August / 1};
}

std::optional<Day> parseIsoDate(const std::string& text) {
  int y = 0;
  unsigned m = 0, d = 0;
  char tail = 0;
  // The text must be exactly ten characters, and sscanf must fill exactly three fields; any
  // trailing character is read into `tail` and makes the count 4, which rejects the input.
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3)
    return std::nullopt;
  year_month_day date{year{y}, month{m}, day{d}};
  // Catches dates that scan but do not exist, such as month 13 or 30 February.
  if (!date.ok()) return std::nullopt;
  return Day{date};
}

unsigned isoWeekday(Day day) { return weekday{day}.iso_encoding(); }

bool isSchoolDay(Day day) { return isoWeekday(day) <= 5; }

unsigned isoWeekNumber(Day day) {
  // The ISO week belongs to the year of its Thursday.
  Day thursday = day + days{4 - int(isoWeekday(day))};
  Day firstOfYear{ymd(thursday).year() / January / 1};
  // Days since 1 January of the Thursday's year, divided by 7, give a zero-based week; a Thursday
  // in days 0 to 6 is week 1.
  return unsigned((thursday - firstOfYear).count() / 7 + 1);
}

std::string germanWeekday(Day day) {
  static const char* kNames[] = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                 "Freitag", "Samstag",  "Sonntag"};
  // isoWeekday returns 1 to 7, which maps onto indices 0 to 6.
  return kNames[isoWeekday(day) - 1];
}

std::string formatIso(Day day) {
  year_month_day d = ymd(day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()),
                unsigned(d.day()));
  return buf;
}

std::string formatGerman(Day day) {
  year_month_day d = ymd(day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u.%02u.%04d", unsigned(d.day()), unsigned(d.month()),
                int(d.year()));
  return buf;
}

std::string formatLocalDateTime(Day day, int minutesOfDay) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %02d:%02d:00.000", formatIso(day).c_str(), minutesOfDay / 60,
                minutesOfDay % 60);
  return buf;
}

int yearOf(Day day) { return int(ymd(day).year()); }
int monthOf(Day day) { return int(unsigned(ymd(day).month())); }

}  // namespace pennalo::devserver
