// The demo videos the build makes (3 s of Ogg/Theora each).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pennalo::testing {

// Looks under PENNALO_BUILD_DIR, or the working directory when unset; a missing file fails the
// test without stopping it, and the path is still returned.
inline std::filesystem::path demoVideo(const std::string& name = "quark-quark.ogv") {
  const char* build = std::getenv("PENNALO_BUILD_DIR");
  std::filesystem::path file =
      std::filesystem::path(build ? build : ".") / "bundle/data/devserver/videos" / name;
  EXPECT_TRUE(std::filesystem::exists(file))
      << file << " is missing: the build makes it with GStreamer's theoraenc";
  return file;
}

// absolute() resolves a relative build directory against the working directory, so the URI always
// names a full path.
inline std::string fileUri(const std::filesystem::path& file) {
  return "file://" + std::filesystem::absolute(file).string();
}

}  // namespace pennalo::testing
