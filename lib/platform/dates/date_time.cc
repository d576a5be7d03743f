/*
 * Converts between calendar readings and a count of microseconds since the Unix epoch. Each
 * DateTime holds that instant plus a flag for a UTC or local view. fillFields derives the shown
 * date, weekday and time from the instant and the offset localtime_r gives for it. Constructors go
 * from a wall reading through wallMicroseconds, which normalises overflowing fields. A local
 * reading then goes through localWallToInstant, while a UTC reading is taken as is; a range check
 * and fillFields follow. Parsing accepts ISO 8601 with four- to six-digit years, optional time and
 * zone, and two strict ten-character date forms.
 */
#include "platform/dates/date_time.h"

#include <ctime>

namespace pennalo {
namespace {

constexpr std::int64_t kUsPerSecond = 1'000'000;
constexpr std::int64_t kUsPerDay = 86'400 * kUsPerSecond;
// The range of instants a DateTime can hold: 100,000,000 days either side of
// the epoch, which also keeps every computation below inside 64 bits.
constexpr std::int64_t kMaxUs = 100'000'000 * kUsPerDay;

// Rounds toward negative infinity where C++ division truncates toward zero. floorDiv(-1, 1000)
// gives q 0 and remainder -1 with differing signs, so the result is -1. This maps instants before
// the epoch into the previous second or day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts from March so that February, with its leap day, ends the year: January and February
  // 2000 belong to year 1999 here.
  y -= m <= 2;
  const std::int64_t era = floorDiv(y, 400);
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year. For January, m + 9 gives 10, and (153*10+2)/5 = 306, so 1 January
  // is day 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 Gregorian years. For 1970-01-01: era 4, yoe 369, doy 306,
  // doe 135080, and 4*146097 + 135080 = 719468, so the subtraction makes the epoch day 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 end the March-based year, so they belong to the next calendar year.
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool isLeapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(std::int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12 to index the table; every caller in this file checks the month before
  // calling.
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Microseconds of a wall-clock reading counted as if it were UTC. Fields may
// overflow their ranges; they are normalised.
std::int64_t wallMicroseconds(int year, int month, int day, int hour, int minute, int second,
                              int millisecond, int microsecond) {
  // Months are flattened so that overflow carries into the year: year 2024 with month 14 gives
  // 24301 months, hence y 2025 and m 2. Day overflow is added to the first of the month, so 32
  // January becomes 1 February.
  const std::int64_t months = static_cast<std::int64_t>(year) * 12 + (month - 1);
  const std::int64_t y = floorDiv(months, 12);
  const unsigned m = static_cast<unsigned>(months - y * 12 + 1);
  // Coarse bound that keeps daysFromCivil in range; the exact limit is checked on the total below.
  if (y > 400'000 || y < -400'000) throw std::out_of_range("DateTime: year out of range");
  const std::int64_t days = daysFromCivil(y, m, 1) + (day - 1);
  // Summed in 128 bits so that large field values cannot wrap before the range check.
  __int128 total = static_cast<__int128>(days) * kUsPerDay;
  total += static_cast<__int128>(hour) * 3600 * kUsPerSecond;
  total += static_cast<__int128>(minute) * 60 * kUsPerSecond;
  total += static_cast<__int128>(second) * kUsPerSecond;
  total += static_cast<__int128>(millisecond) * 1000 + microsecond;
  // Leave room for the largest zone offset on either side.
  if (total > kMaxUs + kUsPerDay || total < -kMaxUs - kUsPerDay)
    throw std::out_of_range("DateTime: value out of range");
  return static_cast<std::int64_t>(total);
}

// Offset of local time from UTC at an instant, in seconds.
std::int64_t localOffsetSeconds(std::int64_t utcSeconds) {
  std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm tm{};
  // Falls back to an offset of 0 when the time cannot be converted; tm_gmtoff is seconds east of
  // UTC, for example 3600 for UTC+1.
  if (localtime_r(&t, &tm) == nullptr) return 0;
  return tm.tm_gmtoff;
}

// The instant of a local wall-clock reading. A reading inside a DST gap lands
// after the gap; a repeated hour resolves to one of its two instants.
std::int64_t localWallToInstant(std::int64_t wallUs) {
  // Two steps: first the offset at the wall reading taken as UTC, then the offset at the instant
  // that guess yields. In UTC+1, a wall time of 12:00 gives guess 3600, the offset at 11:00 UTC is
  // 3600, and the instant is 11:00 UTC. Flooring keeps negative wall times in their own second.
  const std::int64_t wallS = floorDiv(wallUs, kUsPerSecond);
  const std::int64_t guess = localOffsetSeconds(wallS);
  const std::int64_t offset = localOffsetSeconds(wallS - guess);
  return wallUs - offset * kUsPerSecond;
}

void checkRange(std::int64_t us) {
  if (us > kMaxUs || us < -kMaxUs) throw std::out_of_range("DateTime: value out of range");
}

// Digits of the absolute value, left-padded to at least width; longer values are not cut and the
// sign is left to the caller: padded(-42, 4) gives "0042".
std::string padded(std::int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return digits;
}

// Year -5 gives "-0005"; 12345 keeps all five digits.
std::string fourDigitYear(int y) { return (y < 0 ? "-" : "") + padded(y, 4); }

// Always signed: 10000 gives "+010000".
std::string sixDigitYear(int y) { return (y < 0 ? "-" : "+") + padded(y, 6); }

// A cursor over the text being parsed.
struct Cursor {
  std::string_view s;
  std::size_t pos = 0;

  bool atEnd() const { return pos >= s.size(); }
  bool isDigit(std::size_t at) const { return at < s.size() && s[at] >= '0' && s[at] <= '9'; }
  bool take(char c) {
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  bool twoDigits(int& out) {
    if (!isDigit(pos) || !isDigit(pos + 1)) return false;
    out = (s[pos] - '0') * 10 + (s[pos + 1] - '0');
    pos += 2;
    return true;
  }
};

struct Parsed {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, us = 0;
  bool hasZone = false;
  int zoneMinutes = 0;
};

// Everything after the year: the rest of the date, the optional time and zone.
bool parseAfterYear(Cursor c, Parsed& p) {
  // Dashes are optional, so "20240315" and "2024-03-15" both pass. The cursor is a copy, so a
  // failed attempt leaves the caller's position alone.
  c.take('-');
  if (!c.twoDigits(p.month)) return false;
  c.take('-');
  if (!c.twoDigits(p.day)) return false;
  if (c.atEnd()) return true;
  if (!c.take('T') && !c.take(' ')) return false;
  if (!c.twoDigits(p.hour)) return false;
  {
    // Minutes and seconds are each optional, with an optional colon; working on a probe leaves c
    // where it was when a part is missing. In "2024-03-15T10+01:00" no minutes are read, c stays
    // at '+', and the rest is read as the zone.
    Cursor probe = c;
    probe.take(':');
    if (probe.twoDigits(p.minute)) {
      c = probe;
      probe.take(':');
      if (probe.twoDigits(p.second)) {
        c = probe;
        // Digits beyond six are read but dropped, not rounded; fewer are scaled up, so ".5"
        // becomes 500000 µs.
        if ((c.take('.') || c.take(',')) && c.isDigit(c.pos)) {
          int digits = 0;
          while (c.isDigit(c.pos)) {
            if (digits < 6) p.us = p.us * 10 + (c.s[c.pos] - '0');
            ++digits;
            ++c.pos;
          }
          for (; digits < 6; ++digits) p.us *= 10;
        } else if (c.pos > 0 && (c.s[c.pos - 1] == '.' || c.s[c.pos - 1] == ',')) {
          return false;  // a separator without digits
        }
      }
    }
  }
  if (c.atEnd()) return true;
  Cursor zone = c;
  // One space may precede the zone.
  zone.take(' ');
  if (zone.take('Z') || zone.take('z')) {
    p.hasZone = true;
    return zone.atEnd();
  }
  int sign = 0;
  if (zone.take('+'))
    sign = 1;
  else if (zone.take('-'))
    sign = -1;
  else
    return false;
  int zh = 0, zm = 0;
  if (!zone.twoDigits(zh)) return false;
  // Accepts "+01", "+0100" and "+01:00".
  if (!zone.atEnd()) {
    zone.take(':');
    if (!zone.twoDigits(zm)) return false;
  }
  if (!zone.atEnd() || zh > 23 || zm > 59) return false;
  p.hasZone = true;
  p.zoneMinutes = sign * (zh * 60 + zm);
  return true;
}

bool parseIso(std::string_view text, Parsed& p) {
  std::size_t start = 0;
  int sign = 1;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    sign = text[0] == '-' ? -1 : 1;
    start = 1;
  }
  std::size_t digits = 0;
  while (start + digits < text.size() && text[start + digits] >= '0' && text[start + digits] <= '9')
    ++digits;
  // The year takes four to six digits; the longest reading that lets the
  // rest of the text match wins.
  for (std::size_t len = std::min<std::size_t>(digits, 6); len >= 4; --len) {
    Parsed attempt;
    int year = 0;
    for (std::size_t i = 0; i < len; ++i) year = year * 10 + (text[start + i] - '0');
    attempt.year = sign * year;
    // The longest year that lets the rest parse wins. For "20240315", year 202403 leaves "15",
    // which has no day. Year 20240 leaves "315", where the day is missing. Year 2024 leaves "0315"
    // and succeeds. Field ranges are checked later by fieldsInRange.
    if (parseAfterYear(Cursor{text, start + len}, attempt)) {
      p = attempt;
      return true;
    }
  }
  return false;
}

// The month is checked before daysInMonth indexes its table; negative values cannot occur since
// twoDigits reads only digits. A second of 60 is refused.
bool fieldsInRange(const Parsed& p) {
  return p.month >= 1 && p.month <= 12 && p.day >= 1 && p.day <= daysInMonth(p.year, p.month) &&
         p.hour <= 23 && p.minute <= 59 && p.second <= 59;
}

[[noreturn]] void formatError(std::string_view expected, std::string_view text) {
  // Shows at most 40 characters of the text.
  std::string shown(text.substr(0, 40));
  throw DateFormatError("not a date in the form " + std::string(expected) + ": \"" + shown + "\"");
}

// Exactly ten characters with digits at fixed places, so signs and shorter fields are refused; the
// result goes through the local constructor.
DateTime strictLocalDate(std::string_view text, bool dayFirst) {
  const std::string_view expected = dayFirst ? "dd.MM.yyyy" : "yyyy-MM-dd";
  if (text.size() != 10) formatError(expected, text);
  auto digitsAt = [&](std::size_t from, std::size_t count, int& out) {
    out = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y = 0, m = 0, d = 0;
  bool ok = dayFirst ? text[2] == '.' && text[5] == '.' && digitsAt(0, 2, d) && digitsAt(3, 2, m) &&
                           digitsAt(6, 4, y)
                     : text[4] == '-' && text[7] == '-' && digitsAt(0, 4, y) && digitsAt(5, 2, m) &&
                           digitsAt(8, 2, d);
  if (!ok || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) formatError(expected, text);
  return DateTime(y, m, d);
}

}  // namespace

// The shown fields may differ from the arguments: month 13 shows as January of the next year, and
// a reading in a DST gap lands after it.
DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                   int microsecond) {
  us_ = localWallToInstant(
      wallMicroseconds(year, month, day, hour, minute, second, millisecond, microsecond));
  checkRange(us_);
  isUtc_ = false;
  fillFields();
}

// No offset lookup: the wall reading is the instant.
DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second,
                       int millisecond, int microsecond) {
  DateTime d;
  d.us_ = wallMicroseconds(year, month, day, hour, minute, second, millisecond, microsecond);
  checkRange(d.us_);
  d.isUtc_ = true;
  d.fillFields();
  return d;
}

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t us, bool isUtc) {
  checkRange(us);
  DateTime d;
  d.us_ = us;
  d.isUtc_ = isUtc;
  d.fillFields();
  return d;
}

DateTime DateTime::fromMillisecondsSinceEpoch(std::int64_t ms, bool isUtc) {
  // Checked before multiplying so that ms * 1000 cannot overflow 64 bits.
  if (ms > kMaxUs / 1000 || ms < -kMaxUs / 1000)
    throw std::out_of_range("DateTime: value out of range");
  return fromMicrosecondsSinceEpoch(ms * 1000, isUtc);
}

DateTime DateTime::systemNow() {
  auto now =
      std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
  return fromMicrosecondsSinceEpoch(now.time_since_epoch().count());
}

void DateTime::fillFields() {
  // The offset is looked up at the instant's own second. Flooring keeps rest non-negative for
  // instants before the epoch.
  offsetUs_ = isUtc_ ? 0 : localOffsetSeconds(floorDiv(us_, kUsPerSecond)) * kUsPerSecond;
  const std::int64_t wall = us_ + offsetUs_;
  const std::int64_t days = floorDiv(wall, kUsPerDay);
  std::int64_t rest = wall - days * kUsPerDay;
  civilFromDays(days, year_, month_, day_);
  // Day 0 (1970-01-01) gives ((0+7+3) % 7) + 1 = 4, Thursday, so Monday is 1 and Sunday is 7. Day
  // -1 gives 3, Wednesday; the added 7 lifts negative remainders.
  weekday_ = static_cast<int>(((days % 7) + 7 + 3) % 7) + 1;
  hour_ = static_cast<int>(rest / (3600 * kUsPerSecond));
  rest %= 3600 * kUsPerSecond;
  minute_ = static_cast<int>(rest / (60 * kUsPerSecond));
  rest %= 60 * kUsPerSecond;
  second_ = static_cast<int>(rest / kUsPerSecond);
  rest %= kUsPerSecond;
  millisecond_ = static_cast<int>(rest / 1000);
  microsecond_ = static_cast<int>(rest % 1000);
}

// Floored, so -1 µs gives -1 ms.
std::int64_t DateTime::millisecondsSinceEpoch() const { return floorDiv(us_, 1000); }

DateTime DateTime::parse(std::string_view text) {
  Parsed p;
  if (!parseIso(text, p) || !fieldsInRange(p)) formatError("ISO 8601", text);
  try {
    const int ms = p.us / 1000, us = p.us % 1000;
    if (!p.hasZone) return DateTime(p.year, p.month, p.day, p.hour, p.minute, p.second, ms, us);
    DateTime d = utc(p.year, p.month, p.day, p.hour, p.minute, p.second, ms, us);
    // A zoned reading is taken as UTC, then the offset is removed: "10:00+02:00" becomes 08:00
    // UTC.
    return d.subtract(std::chrono::minutes(p.zoneMinutes));
  } catch (const std::out_of_range&) {
    formatError("ISO 8601 (within the supported range)", text);
  }
}

std::optional<DateTime> DateTime::tryParse(std::string_view text) {
  try {
    // Only DateFormatError becomes nullopt; any other exception passes through.
    return parse(text);
  } catch (const DateFormatError&) {
    return std::nullopt;
  }
}

DateTime DateTime::parseDayMonthYear(std::string_view text) { return strictLocalDate(text, true); }

DateTime DateTime::parseYearMonthDay(std::string_view text) { return strictLocalDate(text, false); }

std::string DateTime::toDayMonthYear() const {
  return padded(day_, 2) + "." + padded(month_, 2) + "." + fourDigitYear(year_);
}

std::string DateTime::toYearMonthDay() const {
  return fourDigitYear(year_) + "-" + padded(month_, 2) + "-" + padded(day_, 2);
}

std::string DateTime::toHourMinute() const { return padded(hour_, 2) + ":" + padded(minute_, 2); }

// Works on the fields, so the time of day is kept rather than adding 24-hour steps, and
// overflowing days are normalised: 31 January plus 1 gives 1 February.
DateTime DateTime::addCalendarDays(int days) const {
  if (isUtc_)
    return utc(year_, month_, day_ + days, hour_, minute_, second_, millisecond_, microsecond_);
  return DateTime(year_, month_, day_ + days, hour_, minute_, second_, millisecond_, microsecond_);
}

DateTime DateTime::startOfDay() const {
  return isUtc_ ? utc(year_, month_, day_) : DateTime(year_, month_, day_);
}

std::string DateTime::toString() const {
  std::string s = fourDigitYear(year_) + "-" + padded(month_, 2) + "-" + padded(day_, 2) + " " +
                  padded(hour_, 2) + ":" + padded(minute_, 2) + ":" + padded(second_, 2) + "." +
                  padded(millisecond_, 3);
  // Microseconds appear only when nonzero, giving ".123" or ".123456".
  if (microsecond_ != 0) s += padded(microsecond_, 3);
  if (isUtc_) s += "Z";
  return s;
}

std::string DateTime::toIso8601String() const {
  // Years outside four digits use the signed six-digit form, for example "+012345".
  std::string y = (year_ >= -9999 && year_ <= 9999) ? fourDigitYear(year_) : sixDigitYear(year_);
  std::string s = y + "-" + padded(month_, 2) + "-" + padded(day_, 2) + "T" + padded(hour_, 2) +
                  ":" + padded(minute_, 2) + ":" + padded(second_, 2) + "." +
                  padded(millisecond_, 3);
  if (microsecond_ != 0) s += padded(microsecond_, 3);
  if (isUtc_) s += "Z";
  return s;
}

}  // namespace pennalo
