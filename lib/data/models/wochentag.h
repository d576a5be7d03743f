// Wochentag: the school days of the previous app generation's timetable.
#pragma once

#include <string>
#include <string_view>

namespace pennalo::legacy {

enum class Wochentag { montag, dienstag, mittwoch, donnerstag, freitag };

// The value name ("montag").
std::string_view name(Wochentag day);
// "Wochentag." followed by the name.
std::string toString(Wochentag day);
// The day whose name equals `text` lower-cased; throws std::invalid_argument otherwise.
Wochentag wochentagFromText(std::string_view text);

}  // namespace pennalo::legacy
