#include "utils/base64.h"

#include <glib.h>

namespace pennalo {
namespace {

// GLib's decoder skips what is not in the alphabet, so the strict form is
// checked first: whole quartets of the standard alphabet, "=" only as one or
// two trailing pad characters.
bool strictBase64(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '=') {
      ++padding;
      if (padding > 2 || i + 2 < text.size()) return false;
      continue;
    }
    if (padding > 0) return false;
    if (!g_ascii_isalnum(c) && c != '+' && c != '/') return false;
  }
  return true;
}

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
  gchar* encoded = g_base64_encode(bytes.data(), bytes.size());
  std::string out(encoded);
  g_free(encoded);
  return out;
}

std::vector<std::uint8_t> base64Decode(std::string_view text) {
  if (!strictBase64(text)) throw std::invalid_argument("Base64: not strict standard Base64");
  if (text.empty()) return {};
  std::string terminated(text);
  gsize size = 0;
  guchar* decoded = g_base64_decode(terminated.c_str(), &size);
  std::vector<std::uint8_t> out(decoded, decoded + size);
  g_free(decoded);
  return out;
}

}  // namespace pennalo
