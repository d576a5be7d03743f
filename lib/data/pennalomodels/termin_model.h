// TerminModel: one entry of the school calendar (event, class test or
// holiday). All keys required; "start" and "end" are "yyyy-MM-dd", read as
// local midnight. "typ" reads "terminblocker" and "klassenarbeit" as those
// kinds and every other string as `oeffentlich`; it is written as the kind's
// name.
#pragma once

#include <string>
#include <string_view>

#include "platform/dates/date_time.h"
#include "utils/json_object.h"

namespace pennalo {

enum class TerminTyp { terminblocker, klassenarbeit, oeffentlich };

std::string_view name(TerminTyp typ);
TerminTyp terminTypFromJson(std::string_view text);

struct TerminModel {
  std::string id;
  std::string title;
  std::string lehrer_kuerzel;
  TerminTyp typ = TerminTyp::oeffentlich;
  std::string eigentuemer;
  DateTime start{1970};
  DateTime end{1970};

  static TerminModel fromJson(const Json& json);
  // "id", "title", "lehrer_kuerzel", "typ", "eigentuemer", "start", "end".
  Json toJson() const;

  bool operator==(const TerminModel&) const = default;
};

}  // namespace pennalo
