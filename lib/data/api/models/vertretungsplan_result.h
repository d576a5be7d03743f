// VertretungsplanResult: the substitution plan of three school days, as sent
// by the server and as cached. Keys "cached", "stand", "tag1", "tag2", "tag3",
// all required.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/pennalomodels/subject_model.h"
#include "data/pennalomodels/vertretung_model.h"
#include "utils/json_object.h"

namespace pennalo {

struct VertretungsplanResult {
  bool cached = false;
  std::string stand;
  VertretungsTagModel tag1;
  VertretungsTagModel tag2;
  VertretungsTagModel tag3;

  static VertretungsplanResult fromJson(const Json& json);
  Json toJson() const;

  // The plan reduced to the entries whose `fach` equals (exactly) the name of
  // one of `personalSubjects`, each day keeping its order, name, date and
  // text. Without a subject list (none) the plan comes back unchanged; an
  // empty list leaves every day without entries.
  VertretungsplanResult filterBySubjects(
      const std::optional<std::vector<SubjectModel>>& personalSubjects) const;

  // True when every entry of each of this plan's days is contained in the
  // entries of `other`'s day at the same position (tag1, tag2, tag3). One-way:
  // entries only `other` has do not matter; names, dates, texts, `stand` and
  // `cached` are not compared.
  bool isSameAs(const VertretungsplanResult& other) const;

  bool operator==(const VertretungsplanResult&) const = default;
};

}  // namespace pennalo
