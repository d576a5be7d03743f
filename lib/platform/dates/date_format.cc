#include "platform/dates/date_format.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace pennalo {
namespace {

// ICU formats instants in a zone. Feeding it the DateTime's own fields as a
// GMT reading keeps the output equal to those fields whatever zone ICU would
// have detected for the process.
struct Formatters {
  std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>> byPattern;
  std::unique_ptr<icu::Calendar> calendar;
};

Formatters& formatters() {
  thread_local Formatters f;
  return f;
}

// Every formatter and calendar here works in GMT. ICU gives each new
// formatter a calendar in its default zone first; left alone, that default
// is the host's zone, detected and loaded from ICU's zone data (~0.3 MB of
// pages) only to be replaced at once. Nothing else in the app uses ICU's
// default zone.
void useGmtAsIcuDefaultZone() {
  static std::once_flag once;
  std::call_once(once, [] { icu::TimeZone::adoptDefault(icu::TimeZone::getGMT()->clone()); });
}

icu::SimpleDateFormat& formatterFor(std::string_view pattern) {
  auto& f = formatters();
  auto it = f.byPattern.find(pattern);
  if (it != f.byPattern.end()) return *it->second;
  useGmtAsIcuDefaultZone();
  UErrorCode status = U_ZERO_ERROR;
  auto icuPattern = icu::UnicodeString::fromUTF8(
      icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
  auto format = std::make_unique<icu::SimpleDateFormat>(icuPattern, icu::Locale("de"), status);
  if (U_FAILURE(status))
    throw std::invalid_argument("date pattern refused: " + std::string(pattern));
  format->adoptTimeZone(icu::TimeZone::getGMT()->clone());
  auto& slot = f.byPattern[std::string(pattern)];
  slot = std::move(format);
  return *slot;
}

icu::Calendar& gmtCalendar() {
  auto& f = formatters();
  if (!f.calendar) {
    UErrorCode status = U_ZERO_ERROR;
    auto cal = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(),
                                                        icu::Locale("de"), status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU calendar unavailable");
    // Proleptic Gregorian, like DateTime.
    cal->setGregorianChange(-1e300, status);
    f.calendar = std::move(cal);
  }
  return *f.calendar;
}

}  // namespace

std::string formatDate(const DateTime& value, std::string_view icuPattern) {
  auto& format = formatterFor(icuPattern);
  auto& cal = gmtCalendar();
  cal.clear();
  // The wall-clock reading of the value, counted as milliseconds of GMT.
  const double wallMs = static_cast<double>(value.millisecondsSinceEpoch()) +
                        static_cast<double>(value.timeZoneOffset().count() / 1000);
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(wallMs, status);
  if (U_FAILURE(status)) throw std::invalid_argument("date out of range for formatting");
  icu::UnicodeString out;
  icu::FieldPosition pos;
  format.format(cal, out, pos);
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

}  // namespace pennalo
