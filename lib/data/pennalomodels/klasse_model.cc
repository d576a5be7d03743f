/*
 * Reads and writes KlasseModel through JsonObject, and decides from the class name alone whether
 * it is an upper-school year group.
 */
#include "data/pennalomodels/klasse_model.h"

#include <algorithm>
#include <cctype>

namespace pennalo {

KlasseModel KlasseModel::fromJson(const Json& json) {
  JsonObject o(json);
  KlasseModel k;
  k.id = o.integer("id");
  k.name = o.string("name");
  // "expiration" must be text that DateTime::parse accepts; toJson writes it back with
  // DateTime::toString().
  k.expiration = o.converted("expiration", [](const std::string& s) { return DateTime::parse(s); });
  return k;
}

Json KlasseModel::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["expiration"] = expiration.toString();
  return j;
}

bool KlasseModel::isJahrgangsstufe() const {
  std::string lower = name;
  // Each byte is lower-cased through unsigned char, because std::tolower needs a non-negative
  // value; "JS 12" becomes "js 12" and counts, "7b" does not.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("js") != std::string::npos || lower.find("jg") != std::string::npos;
}

}  // namespace pennalo
