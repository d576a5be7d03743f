/*
 * Reads and writes substitution entries and substitution days, and orders a day's entries by their
 * lesson text. Reading a day splits its "text" into lines and sorts its entries; writing joins the
 * lines again and keeps the order held. The sort rewrites the lesson numbers 10 to 12 as letters
 * and compares the keys as UTF-16 code units.
 */
#include "data/pennalomodels/vertretung_model.h"

#include <algorithm>

namespace pennalo {
namespace {

// Two characters, a backslash and an n, not a newline; a backslash, n pair in received text ends a
// line.
constexpr std::string_view kLineSeparator = "\\n";

DateTime germanDate(const std::string& text) { return DateTime::parseDayMonthYear(text); }

// "10", "11" and "12" become "a", "b" and "c", so "9" sorts before "10", because 0x39 is less than
// 0x61; "10" is replaced first, so "1011" becomes "a11" and then "ab".
std::string sortKey(const std::string& stunde) {
  std::string key = stunde;
  for (auto [from, to] : {std::pair{"10", "a"}, std::pair{"11", "b"}, std::pair{"12", "c"}}) {
    std::size_t pos = 0;
    while ((pos = key.find(from, pos)) != std::string::npos) {
      key.replace(pos, 2, to);
      pos += 1;
    }
  }
  return key;
}

// Decodes the next code point of UTF-8 text; a malformed or truncated
// sequence counts its lead byte as a code point of its own.
char32_t nextCodePoint(const std::string& s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t extra = b >= 0xF0 && b < 0xF8   ? 3
                      : b >= 0xE0 && b < 0xF0 ? 2
                      : b >= 0xC0 && b < 0xE0 ? 1
                                              : 0;
  // A sequence that runs past the end, or whose next bytes are not 10xxxxxx, falls back to the
  // lead byte alone, so the index always moves forward.
  if (i + extra >= s.size()) extra = 0;
  for (std::size_t k = 1; k <= extra; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) extra = 0;
  // The lead byte keeps its low 6 − extra bits; for 0xC3 0xA9, 0xC3 & 0x1F = 0x03, and (0x03 << 6)
  // | 0x29 = 0xE9.
  char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
  for (std::size_t k = 1; k <= extra; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += 1 + extra;
  return cp;
}

// Order of two UTF-8 strings by their UTF-16 code units.
bool lessByUtf16(const std::string& a, const std::string& b) {
  // Gives the first UTF-16 unit: a code point below 0x10000 stands for itself, and U+1F600 gives
  // 0xD800 + (0xF600 >> 10) = 0xD83D.
  auto unit = [](char32_t cp) -> std::uint32_t {
    return cp >= 0x10000 ? 0xD800 + ((cp - 0x10000) >> 10) : cp;
  };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t ca = nextCodePoint(a, i), cb = nextCodePoint(b, j);
    if (ca == cb) continue;
    const std::uint32_t ua = unit(ca), ub = unit(cb);
    if (ua != ub) return ua < ub;
    // Same high surrogate: the low surrogates decide.
    return ((ca - 0x10000) & 0x3FF) < ((cb - 0x10000) & 0x3FF);
  }
  // A proper prefix sorts first, so "a" comes before "ab"; equal strings give false.
  return i >= a.size() && j < b.size();
}

// Empty text gives no lines; otherwise there is one more line than separators, so a trailing
// separator adds an empty last line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(kLineSeparator, start);
    if (at == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, at - start));
    start = at + kLineSeparator.size();
  }
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += kLineSeparator;
    out += lines[i];
  }
  return out;
}

}  // namespace

VertretungModel VertretungModel::fromJson(const Json& json) {
  JsonObject o(json);
  VertretungModel v;
  v.stunde = o.string("stunde");
  v.fach = o.string("fach");
  v.raum = o.string("raum");
  v.text = o.string("text");
  v.entfall = o.boolean("entfall");
  v.klasse = o.string("klasse");
  v.tagName = o.string("tagName");
  v.datum = o.converted("datum", germanDate);
  return v;
}

Json VertretungModel::toJson() const {
  Json j = Json::object();
  j["stunde"] = stunde;
  j["fach"] = fach;
  j["raum"] = raum;
  j["text"] = text;
  j["entfall"] = entfall;
  j["klasse"] = klasse;
  j["tagName"] = tagName;
  j["datum"] = datum.toDayMonthYear();
  return j;
}

// The dates are compared with isAtSameMomentAs, so they must name the same instant.
bool VertretungModel::operator==(const VertretungModel& o) const {
  return stunde == o.stunde && fach == o.fach && raum == o.raum && text == o.text &&
         entfall == o.entfall && klasse == o.klasse && tagName == o.tagName &&
         datum.isAtSameMomentAs(o.datum);
}

// The field hashes are XORed, with the bool as 1231 or 1237; the date enters as microseconds since
// the epoch, in line with operator==.
std::size_t VertretungModel::hashCode() const {
  std::hash<std::string> h;
  return h(stunde) ^ h(fach) ^ h(raum) ^ h(text) ^ (entfall ? 1231u : 1237u) ^ h(klasse) ^
         h(tagName) ^ std::hash<std::int64_t>()(datum.microsecondsSinceEpoch());
}

// Each key is computed once, and the entries are moved into pairs, stable-sorted and moved back;
// "3", "10" and "1-2" end up as "1-2", "3", "10".
void sortVertretung(std::vector<VertretungModel>& list) {
  std::vector<std::pair<std::string, VertretungModel>> keyed;
  keyed.reserve(list.size());
  for (auto& v : list) keyed.emplace_back(sortKey(v.stunde), std::move(v));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return lessByUtf16(a.first, b.first); });
  for (std::size_t i = 0; i < list.size(); ++i) list[i] = std::move(keyed[i].second);
}

VertretungsTagModel VertretungsTagModel::fromJson(const Json& json) {
  JsonObject o(json);
  VertretungsTagModel d;
  d.tagName = o.string("tagName");
  d.datum = o.converted("datum", germanDate);
  d.text = splitLines(o.string("text"));
  d.vertretungen = o.list("vertretungen",
                          [](const JsonObject& e) { return VertretungModel::fromJson(e.json()); });
  // The entries are sorted on each read, so a read followed by a write gives sorted output.
  sortVertretung(d.vertretungen);
  return d;
}

Json VertretungsTagModel::toJson() const {
  Json j = Json::object();
  j["tagName"] = tagName;
  j["datum"] = datum.toDayMonthYear();
  j["text"] = joinLines(text);
  Json list = Json::array();
  for (const auto& v : vertretungen) list.push_back(v.toJson());
  j["vertretungen"] = std::move(list);
  return j;
}

}  // namespace pennalo
