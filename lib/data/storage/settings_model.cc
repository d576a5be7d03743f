/*
 * Converts one account's settings to and from JSON, filling absent keys with defaults, and makes
 * changed copies field by field.
 */
#include "data/storage/settings_model.h"

namespace pennalo {
namespace {

bool optionalBool(const JsonObject& object, std::string_view key, bool fallback) {
  // An absent key yields the fallback; for example, {} reads as check on and not yet asked.
  if (object.optional(key) == nullptr) return fallback;
  return object.boolean(key);
}

}  // namespace

SettingsModel SettingsModel::fromJson(const Json& json) {
  JsonObject object(json);
  return SettingsModel{optionalBool(object, "checkVertretungsplan", true),
                       optionalBool(object, "alreadyAskedForNotificationPermission", false)};
}

Json SettingsModel::toJson() const {
  Json json = Json::object();
  json["checkVertretungsplan"] = checkVertretungsplan;
  json["alreadyAskedForNotificationPermission"] = alreadyAskedForNotificationPermission;
  return json;
}

SettingsModel SettingsModel::copyWith(std::optional<bool> newCheckVertretungsplan,
                                      std::optional<bool> newAlreadyAsked) const {
  // Each nullopt keeps the current field; for example, copyWith(false) on {true, true} gives
  // {false, true}.
  return SettingsModel{newCheckVertretungsplan.value_or(checkVertretungsplan),
                       newAlreadyAsked.value_or(alreadyAskedForNotificationPermission)};
}

}  // namespace pennalo
