// Base64 with the standard alphabet and padding.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pennalo {

std::string base64Encode(std::span<const std::uint8_t> bytes);

// Strict: the length must be a multiple of four, only the standard alphabet,
// "=" only as one or two trailing pad characters. Throws std::invalid_argument.
std::vector<std::uint8_t> base64Decode(std::string_view text);

}  // namespace pennalo
