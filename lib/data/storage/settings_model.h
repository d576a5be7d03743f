// SettingsModel: the settings of one account (immutable; change with copyWith).
#pragma once

#include <optional>

#include "utils/json_object.h"

namespace pennalo {

struct SettingsModel {
  // Whether the background check of the substitution plan runs for the account.
  bool checkVertretungsplan = true;
  // Whether the app has already asked the account for notification permission.
  bool alreadyAskedForNotificationPermission = false;

  // Missing or null "checkVertretungsplan" reads as true, missing or null
  // "alreadyAskedForNotificationPermission" as false; other values must be
  // booleans (JsonParseError naming the key).
  static SettingsModel fromJson(const Json& json);
  // {"checkVertretungsplan", "alreadyAskedForNotificationPermission"}.
  Json toJson() const;

  // A new record; each value not given keeps the current one.
  SettingsModel copyWith(
      std::optional<bool> newCheckVertretungsplan = std::nullopt,
      std::optional<bool> newAlreadyAskedForNotificationPermission = std::nullopt) const;

  bool operator==(const SettingsModel&) const = default;
};

}  // namespace pennalo
