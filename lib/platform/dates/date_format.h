// The one date formatter of the app: ICU date patterns ("dd.MM.yyyy",
// "EEEE", "HH:mm", ...) with the German locale.
//
// The calendar fields are those the DateTime shows (its local or UTC view),
// so a formatted value always agrees with year()/month()/hour() etc.
// Thread-safe; formatters are cached per thread and pattern.
#pragma once

#include <string>
#include <string_view>

#include "platform/dates/date_time.h"

namespace pennalo {

// Throws std::invalid_argument for a pattern ICU refuses.
std::string formatDate(const DateTime& value, std::string_view icuPattern);

}  // namespace pennalo
