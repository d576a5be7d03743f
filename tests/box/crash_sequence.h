// The write sequence of the crash test, shared by the writing child and the
// checking parent: write i puts or deletes one of twelve keys, so a write is
// one frame and compactions come often.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace pennalo::box::testing {

struct CrashWrite {
  std::uint32_t key;
  std::optional<std::string> value;  // nothing: delete
};

inline CrashWrite crashWrite(std::uint64_t i) {
  auto key = static_cast<std::uint32_t>(((i * 2654435761u) >> 7) % 12);
  if (i % 7 == 3) return {key, std::nullopt};
  return {key, "w" + std::to_string(i) + std::string((i * 37) % 300, 'x')};
}

inline void applyCrashWrite(std::map<std::uint32_t, std::string>& state, std::uint64_t i) {
  auto w = crashWrite(i);
  if (w.value)
    state[w.key] = *w.value;
  else
    state.erase(w.key);
}

}  // namespace pennalo::box::testing
