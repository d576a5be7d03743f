// TermineResult: the school calendar of one account, {"data": [entries]}.
// Reading sorts the entries by `start`, earliest first (equal starts keep
// their order); writing keeps the list order.
#pragma once

#include <vector>

#include "data/pennalomodels/termin_model.h"
#include "utils/json_object.h"

namespace pennalo {

struct TermineResult {
  std::vector<TerminModel> data;

  static TermineResult parseJson(const Json& json);
  static TermineResult fromJson(const Json& json) { return parseJson(json); }
  Json toJson() const;

  bool operator==(const TermineResult&) const = default;
};

}  // namespace pennalo
