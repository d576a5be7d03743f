// Removes secrets from crash reports: bearer and basic credentials, tokens,
// passwords, cookies (the Moodle session cookie included), Authorization
// values and credentials in URLs are replaced by "[Filtered]". Applied to
// every text of every event (message, stack, contexts) before it is stored
// or sent.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace pennalo::crash {

inline constexpr const char* kFiltered = "[Filtered]";

// The text with every secret replaced.
std::string scrubSecrets(const std::string& text);

// Scrubs every string in `value` (recursively); the values of object keys
// that name a secret (token, password, cookie, authorization, session,
// secret, ...) are replaced as a whole.
void scrubJson(nlohmann::ordered_json& value);

// `text` with the user's home folder `home` written as "~" wherever it
// starts a path ("/home/max/.local/share/pennalo/users.kist" becomes
// "~/.local/share/pennalo/users.kist"): crash data must not carry the
// account name of the operating system. `home` of "/" or "" changes nothing.
std::string hideHomeDirectory(const std::string& text, const std::string& home);

// The same for every string in `value` (recursively).
void hideHomeDirectory(nlohmann::ordered_json& value, const std::string& home);

}  // namespace pennalo::crash
