// Names of the per-account boxes of the previous app generation.
#pragma once

#include <string>

namespace pennalo {

struct HiveBoxes {
  static std::string unterrichtCacheBox(const std::string& username) {
    return username + "_unterricht";
  }
  static std::string faecherCacheBox(const std::string& username) { return username + "_faecher"; }
};

}  // namespace pennalo
