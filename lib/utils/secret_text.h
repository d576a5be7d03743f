// Overwriting secrets (a typed password) before their memory is given back,
// so that they do not linger in freed heap blocks, core files or swap.
#pragma once

#include <string.h>

#include <string>

namespace pennalo {

// Overwrites every byte `text` owns (its whole capacity) with zeros, in a
// way the compiler may not drop, and leaves it empty.
inline void wipeSecret(std::string& text) {
  text.resize(text.capacity());
  ::explicit_bzero(text.data(), text.size());
  text.clear();
}

}  // namespace pennalo
