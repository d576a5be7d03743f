/*
 * Runs four case-insensitive regex rules over a text in turn to replace secrets, and walks JSON
 * values so that strings are scrubbed and whole values under secret-looking keys are blanked.
 * Separately, it rewrites the home folder as "~" in plain text and in every JSON string.
 */
#include "platform/crash/scrubber.h"

#include <cctype>
#include <regex>

namespace pennalo::crash {

namespace {

// One rewrite: every match of pattern becomes replacement, where $1 and $2 name captured groups.
struct Rule {
  std::regex pattern;
  const char* replacement;
};

const std::vector<Rule>& rules() {
  constexpr auto flags = std::regex::ECMAScript | std::regex::icase;
  // Order matters: whole header lines first, then credentials in URLs, then
  // single key=value pairs.
  static const std::vector<Rule> all = {
      {std::regex(R"(\b(Bearer|Basic)\s+[^\s"',;]+)", flags), "$1 [Filtered]"},
      {std::regex(
           R"(\b((?:proxy-)?authorization|set-cookie|cookie|pna)(\s*["']?\s*:\s*)(?!\[Filtered\])("[^"]*"|[^\r\n]*))",
           flags),
       "$1$2[Filtered]"},
      {std::regex(R"(([a-z][a-z0-9+.-]*://)[^/\s:@]+:[^/\s@]+@)", flags), "$1[Filtered]@"},
      {std::regex(
           R"(\b([\w-]*(?:token|passwor[dt]|passwd|pwd|secret|session|sesskey|api[_-]?key|cookie|authorization)[\w-]*)(\s*["']?\s*[:=]\s*["']?)(?!\[Filtered\])([^\s"'&,;}\]]+))",
           flags),
       "$1$2[Filtered]"},
  };
  return all;
}

// Matched anywhere in a key, so "accessToken" counts; only "pna" is anchored and must be the whole
// key.
const std::regex& secretKey() {
  static const std::regex key(
      R"(token|passwor[dt]|passwd|pwd|secret|session|sesskey|api[_-]?key|cookie|authorization|^pna$)",
      std::regex::ECMAScript | std::regex::icase);
  return key;
}

}  // namespace

std::string scrubSecrets(const std::string& text) {
  std::string out = text;
  for (const Rule& rule : rules()) out = std::regex_replace(out, rule.pattern, rule.replacement);
  return out;
}

void scrubJson(nlohmann::ordered_json& value) {
  if (value.is_string()) {
    value = scrubSecrets(value.get<std::string>());
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // Null and boolean values under such keys stay as they are, so "hasToken": false is kept.
      if (std::regex_search(it.key(), secretKey()) && !it->is_null() && !it->is_boolean())
        it.value() = kFiltered;
      else
        scrubJson(it.value());
    }
  } else if (value.is_array()) {
    for (auto& element : value) scrubJson(element);
  }
}

std::string hideHomeDirectory(const std::string& text, const std::string& home) {
  std::string prefix = home;
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  // Trailing slashes were dropped, so a home of "/" ends up empty here and the text comes back
  // unchanged.
  if (prefix.empty()) return text;
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(prefix); at != std::string::npos;
       at = text.find(prefix, at + 1)) {
    std::size_t end = at + prefix.size();
    // "/home/max" in "/home/maxi/x" names another folder.
    unsigned char next = end < text.size() ? static_cast<unsigned char>(text[end]) : 0;
    bool endsName = end == text.size() || !(std::isalnum(next) || next == '.' || next == '_' ||
                                            next == '-' || next >= 0x80);
    // Skips a match that starts inside a span already replaced: home "/a/a" in "/a/a/a" matches at
    // 0 and 2, and only the first becomes "~", giving "~/a".
    if (!endsName || at < from) continue;
    out.append(text, from, at - from);
    out += '~';
    from = end;
  }
  out.append(text, from, std::string::npos);
  return out;
}

void hideHomeDirectory(nlohmann::ordered_json& value, const std::string& home) {
  if (value.is_string()) {
    value = hideHomeDirectory(value.get<std::string>(), home);
  } else if (value.is_object() || value.is_array()) {
    // Only values are visited; object keys stay as they are.
    for (auto& element : value) hideHomeDirectory(element, home);
  }
}

}  // namespace pennalo::crash
