// DateTime parsing/writing, local-time arithmetic in Europe/Berlin (set for
// every test binary), the German formatter and the clocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dates/clock.h"
#include "platform/dates/date_format.h"
#include "platform/dates/date_time.h"

namespace pennalo {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

// One parse expectation: the accepted spelling and the canonical toString() text it must produce,
// so several spellings can share one written form.
struct ParseCase {
  const char* text;
  const char* written;  // toString() of the parsed value
};

// Offsets are folded into UTC and marked with a trailing Z ("07:55:00+02:00" becomes 05:55 UTC).
// Fractions keep at most six digits, and extra digits are cut off rather than rounded (".1234569"
// gives ".123456"). Years may be signed, padded or longer than four digits.
TEST(DateTimeTest, ParsesIso8601FormsAndWritesThemBack) {
  const std::vector<ParseCase> cases = {
      {"2024-07-31", "2024-07-31 00:00:00.000"},
      {"20240731", "2024-07-31 00:00:00.000"},
      {"2023-09-11 07:55:00.000", "2023-09-11 07:55:00.000"},
      {"2023-09-11T07:55", "2023-09-11 07:55:00.000"},
      {"2023-09-11T07", "2023-09-11 07:00:00.000"},
      {"20230911T075530", "2023-09-11 07:55:30.000"},
      {"2023-09-11T07:55:00Z", "2023-09-11 07:55:00.000Z"},
      {"2023-09-11T07:55:00z", "2023-09-11 07:55:00.000Z"},
      {"2023-09-11T07:55:00+02:00", "2023-09-11 05:55:00.000Z"},
      {"2023-09-11T07:55:00 -0130", "2023-09-11 09:25:00.000Z"},
      {"2023-09-11T07:55:00+05", "2023-09-11 02:55:00.000Z"},
      {"2023-09-11T07:55:00.123456", "2023-09-11 07:55:00.123456"},
      {"2023-09-11T07:55:00,5", "2023-09-11 07:55:00.500"},
      {"2023-09-11T07:55:00.1234569", "2023-09-11 07:55:00.123456"},
      {"+2023-09-11", "2023-09-11 00:00:00.000"},
      {"002023-09-11", "2023-09-11 00:00:00.000"},
      {"12345-01-02", "12345-01-02 00:00:00.000"},
      {"-0044-03-15", "-0044-03-15 00:00:00.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DateTime d = DateTime::parse(c.text);
    EXPECT_EQ(d.toString(), c.written);
    // Equality also compares the local/UTC view, so a UTC value must read back as UTC, not merely
    // as the same instant.
    EXPECT_EQ(DateTime::parse(d.toString()), d) << "written form reads back to the same value";
  }
}

// parse and tryParse must agree: each text throws DateFormatError from one and yields an empty
// optional from the other. The list covers impossible calendar days, hour 24, minute 60, second
// 61, a lone sign digit in the offset, trailing junk and a leading space.
TEST(DateTimeTest, RefusesWhatIsNotAnIsoDate) {
  for (const char* text :
       {"", "abc", "2023-9-11", "23-09-11", "2023-09-11T", "2023-09-11X07:55", "2023-13-01",
        "2023-00-10", "2023-02-29", "2023-09-31", "2023-09-11T24:00", "2023-09-11T07:60",
        "2023-09-11T07:55:61", "2023-09-11Z", "2023-09-11T07:55:00.", "2023-09-11T07:55:00+2",
        "2023-09-11T07:55:00+02:00x", "1234567-01-01", " 2023-09-11"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(DateTime::parse(text), DateFormatError);
    EXPECT_FALSE(DateTime::tryParse(text).has_value());
  }
  // 2024 is a leap year, so the 29th of February parses here while "2023-02-29" above is refused.
  EXPECT_NO_THROW(DateTime::parse("2024-02-29"));
}

// Europe/Berlin is on summer time (+2 h) in July, so 10:00 local is 08:00 UTC; in January the
// offset is +1 h.
TEST(DateTimeTest, LocalAndUtcViewsOfOneInstant) {
  DateTime local(2024, 7, 31, 10, 0);
  EXPECT_FALSE(local.isUtc());
  EXPECT_EQ(local.timeZoneOffset(), hours(2));
  DateTime utc = local.toUtc();
  EXPECT_EQ(utc.hour(), 8);
  EXPECT_TRUE(utc.isAtSameMomentAs(local));
  EXPECT_FALSE(utc == local) << "equality also compares the view";
  EXPECT_EQ(utc.toLocal(), local);
  EXPECT_EQ(DateTime(2024, 1, 15).timeZoneOffset(), hours(1));
}

// Berlin's clocks jump forward on 2024-03-31. A calendar day keeps the wall time 12:00 but spans
// only 23 real hours, while adding 24 hours of duration ends at 13:00.
TEST(DateTimeTest, CalendarAndDurationArithmeticAcrossDaylightSaving) {
  DateTime before(2024, 3, 30, 12, 0);
  DateTime after = before.addCalendarDays(1);
  EXPECT_EQ(after.toString(), "2024-03-31 12:00:00.000");
  EXPECT_EQ(after.difference(before), hours(23));
  EXPECT_EQ(before.add(hours(24)).toString(), "2024-03-31 13:00:00.000");
  // Overflowing fields normalise.
  EXPECT_EQ(DateTime(2024, 12, 32).toString(), "2025-01-01 00:00:00.000");
  // Day 0 normalises to the last day of the month before; 2024 is a leap year, so this gives the
  // 29th of February.
  EXPECT_EQ(DateTime(2024, 3, 0).toString(), "2024-02-29 00:00:00.000");
  EXPECT_EQ(DateTime(2024, 13, 1).toString(), "2025-01-01 00:00:00.000");
  // A wall time inside the spring gap lands after it.
  EXPECT_EQ(DateTime(2024, 3, 31, 2, 30).toString(), "2024-03-31 03:30:00.000");
  EXPECT_EQ(DateTime(2024, 7, 31, 18, 45).startOfDay().toString(), "2024-07-31 00:00:00.000");
}

// weekday() numbers the days from Monday: Wednesday 31 July 2024 is 3, and Thursday 1 January 1970
// is 4.
TEST(DateTimeTest, WeekdaysAndOrdering) {
  EXPECT_EQ(DateTime(2024, 7, 29).weekday(), DateTime::kMonday);
  EXPECT_EQ(DateTime(2024, 7, 31).weekday(), 3);
  EXPECT_EQ(DateTime(2024, 8, 4).weekday(), DateTime::kSunday);
  EXPECT_EQ(DateTime::utc(1970, 1, 1).weekday(), 4);
  // One millisecond before the epoch counts as -1000 microseconds, so times before 1970 are
  // negative.
  EXPECT_EQ(DateTime::utc(1969, 12, 31, 23, 59, 59, 999).microsecondsSinceEpoch(), -1000);
  DateTime a(2024, 1, 1), b(2024, 1, 2);
  EXPECT_TRUE(a.isBefore(b));
  EXPECT_TRUE(b.isAfter(a));
  // compareTo returns exactly -1, 0 or 1, not just any value with the right sign.
  EXPECT_EQ(a.compareTo(b), -1);
  EXPECT_EQ(b.compareTo(a), 1);
  EXPECT_EQ(a.compareTo(a), 0);
}

// Only the stored year, month and day are compared, never the instant.
TEST(DateTimeTest, IsSameDayComparesTheStoredFieldsOnly) {
  EXPECT_TRUE(SameDay::isSameDay(DateTime(2024, 5, 10, 0, 0), DateTime(2024, 5, 10, 23, 59)));
  EXPECT_FALSE(SameDay::isSameDay(DateTime(2024, 5, 10), DateTime(2024, 5, 11)));
  // 23:30 UTC is already the next day in Berlin; as stored, the days differ.
  DateTime utc = DateTime::utc(2024, 7, 31, 23, 30);
  // 23:30 UTC on 31 July is 01:30 on 1 August in Berlin, so the local view stores a different
  // date.
  EXPECT_FALSE(utc.isSameDay(utc.toLocal()));
  // A UTC value and a local value share a stored date here even though they are different
  // instants.
  EXPECT_TRUE(utc.isSameDay(DateTime(2024, 7, 31, 8)));
}

TEST(DateTimeTest, StrictCalendarDates) {
  EXPECT_EQ(DateTime::parseDayMonthYear("31.07.2024"), DateTime(2024, 7, 31));
  EXPECT_EQ(DateTime::parseYearMonthDay("2024-05-10"), DateTime(2024, 5, 10));
  for (const char* bad : {"1.7.2024", "31.07.24", "31-07-2024", "32.07.2024", "29.02.2023",
                          "31.07.2024 ", "aa.bb.cccc", ""})
    EXPECT_THROW(DateTime::parseDayMonthYear(bad), DateFormatError) << bad;
  for (const char* bad : {"2024-5-10", "2024-05-10T00:00", "2024/05/10", "2024-02-30"})
    EXPECT_THROW(DateTime::parseYearMonthDay(bad), DateFormatError) << bad;
}

// The numeric forms DateTime writes itself are the ones ICU writes, and the
// parsers read them back.
TEST(DateFormatTest, NumericFormsWithoutIcuMatchIcu) {
  // Years 987 and 1 check that the year is zero-padded to four digits, as ICU does.
  for (const DateTime& d : {DateTime(2024, 7, 31), DateTime(2026, 1, 2, 23, 59),
                            DateTime(987, 12, 9), DateTime(1, 1, 1)}) {
    EXPECT_EQ(d.toDayMonthYear(), formatDate(d, "dd.MM.yyyy")) << d.toString();
    EXPECT_EQ(d.toYearMonthDay(), formatDate(d, "yyyy-MM-dd")) << d.toString();
    EXPECT_EQ(d.toHourMinute(), formatDate(d, "HH:mm")) << d.toString();
    // isSameDay is used because the parsers give midnight, while d may carry a time such as 23:59.
    EXPECT_TRUE(DateTime::parseDayMonthYear(d.toDayMonthYear()).isSameDay(d)) << d.toString();
    EXPECT_TRUE(DateTime::parseYearMonthDay(d.toYearMonthDay()).isSameDay(d)) << d.toString();
  }
}

TEST(DateFormatTest, GermanIcuPatterns) {
  // 07:05:09 checks the zero padding of hour and minute.
  DateTime d(2024, 7, 31, 7, 5, 9);
  struct Case {
    const char* pattern;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{{"dd.MM.yyyy", "31.07.2024"},
                                         {"yyyy-MM-dd", "2024-07-31"},
                                         {"HH:mm", "07:05"},
                                         {"EEEE", "Mittwoch"},
                                         {"EEEE, d. MMMM", "Mittwoch, 31. Juli"},
                                         {"E", "Mi."}}) {
    EXPECT_EQ(formatDate(d, c.pattern), c.expected) << c.pattern;
  }
  // A UTC value is formatted with its UTC fields.
  EXPECT_EQ(formatDate(DateTime::utc(2024, 7, 31, 23, 30), "dd.MM. HH:mm"), "31.07. 23:30");
  // 27 October 2024 is a Sunday, the day summer time ends in Berlin.
  EXPECT_EQ(formatDate(DateTime(2024, 10, 27, 12), "EEEE HH:mm"), "Sonntag 12:00");
}

// A FixedClock only moves through advance() and set(); Clock::system() reads the real time and
// gives a local, non-UTC value.
TEST(ClockTest, FixedClockIsSetAndAdvancedBySystemClockRuns) {
  FixedClock clock(DateTime(2024, 7, 31, 16, 59));
  Clock& asClock = clock;
  EXPECT_EQ(asClock.now().hour(), 16);
  clock.advance(minutes(1));
  EXPECT_EQ(asClock.now().toString(), "2024-07-31 17:00:00.000");
  clock.set(DateTime(2025, 1, 1));
  EXPECT_EQ(asClock.now().year(), 2025);
  DateTime before = DateTime::systemNow();
  DateTime now = Clock::system().now();
  // now is read after before, so it may equal before but must never come earlier.
  EXPECT_FALSE(now.isBefore(before));
  EXPECT_FALSE(now.isUtc());
}

}  // namespace
}  // namespace pennalo
