// The store opens only its own regular files, and keeps what a recovery
// cuts off: a symbolic link, a directory or a FIFO at a box's data or lock
// path is refused and left untouched, and the bytes cut off a damaged file
// wait in NAME.kist.damaged-N.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "async/loop.h"
#include "box/box_format.h"
#include "box_fixture.h"

namespace pennalo::box::testing {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class BoxFilesTest : public BoxFixture {
 protected:
  // Opening `name` must fail because of an unsafe file, leaving nothing open.
  void expectRefused(const std::string& name, const std::string& why) {
    try {
      open(name);
      ADD_FAILURE() << "the opening succeeded";
    } catch (const BoxOpenError& e) {
      EXPECT_EQ(e.box(), name);
      EXPECT_THAT(e.what(), HasSubstr(why));
      bool unsafe = false;
      try {
        if (e.cause()) std::rethrow_exception(e.cause());
      } catch (const BoxUnsafeFileError&) {
        unsafe = true;
      } catch (...) {
      }
      EXPECT_TRUE(unsafe) << e.what();
    }
    EXPECT_FALSE(store().isBoxOpen(name));
  }
};

TEST_F(BoxFilesTest, ForeignThingsAtTheDataOrLockPathAreRefusedAndLeftAlone) {
  struct Case {
    const char* name;
    const char* suffix;  // which path of the box
    std::function<void(const fs::path& at, const fs::path& target)> plant;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"data file is a symlink to another file", ".kist",
       [](auto& at, auto& target) { fs::create_symlink(target, at); }, "symbolic link"},
      {"data file is a dangling symlink", ".kist",
       [](auto& at, auto&) { fs::create_symlink("nowhere-yet", at); }, "symbolic link"},
      {"data file is a directory", ".kist", [](auto& at, auto&) { fs::create_directory(at); },
       "directory"},
      {"data file is a FIFO", ".kist",
       [](auto& at, auto&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, "not a regular file"},
      {"lock file is a symlink to another file", ".lock",
       [](auto& at, auto& target) { fs::create_symlink(target, at); }, "symbolic link"},
      {"lock file is a directory", ".lock", [](auto& at, auto&) { fs::create_directory(at); },
       "directory"},
      {"lock file is a FIFO", ".lock",
       [](auto& at, auto&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, "not a regular file"},
  };
  const std::string precious = "someone else's file: never read, never cut";
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "foreign" + std::to_string(index++);
    fs::path target = dir_ / ("target" + std::to_string(index));
    std::ofstream(target) << precious;
    fs::path at = dir_ / (name + c.suffix);
    c.plant(at, target);
    auto before = fs::symlink_status(at).type();

    expectRefused(name, c.why);

    EXPECT_EQ(readText(target), precious);
    EXPECT_EQ(fs::symlink_status(at).type(), before);
    EXPECT_FALSE(fs::exists(dir_ / "nowhere-yet"));
  }
}

TEST_F(BoxFilesTest, ACompactionNeverWritesThroughALinkAtItsPath) {
  const std::string precious = "a file the link points to";
  fs::path target = dir_ / "target";
  std::ofstream(target) << precious;
  auto box = open("linked");
  fs::create_symlink(target, dir_ / "linked.kistc");

  std::vector<std::string> reported;
  async::setUnhandledErrorHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      reported.push_back(ex.what());
    }
  });
  for (int i = 0; i < 62; ++i) await(box.put("k", static_cast<std::int64_t>(i)));
  async::setUnhandledErrorHandler({});

  ASSERT_EQ(reported.size(), 1u);
  EXPECT_THAT(reported[0], HasSubstr("symbolic link"));
  EXPECT_EQ(readText(target), precious);
  reopenStore();
  EXPECT_EQ(open("linked").get("k")->asInt(), 61);
}

class BoxCutOffTest : public BoxFixture {
 protected:
  // Three accounts-like frames; returns the file's bytes.
  Bytes writeThree(const std::string& name) {
    auto box = open(name);
    await(box.add(BoxValue("first")));
    await(box.add(BoxValue("second")));
    await(box.add(BoxValue("third")));
    closeStore();
    return bytes(name);
  }
  fs::path copy(const std::string& name, int n) const {
    return dir_ / (name + ".kist.damaged-" + std::to_string(n));
  }
};

TEST_F(BoxCutOffTest, AFlippedBitInTheFirstFrameKeepsEveryByteInADamagedCopy) {
  writeThree("users");
  flipBit("users", 6, 2);  // inside the first frame's key
  Bytes damaged = bytes("users");

  reopenStore();
  ::testing::internal::CaptureStdout();
  auto box = open("users");
  std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(said, "Recovering corrupted box.\nCut-off bytes kept in users.kist.damaged-1.\n");
  EXPECT_TRUE(box.isEmpty());
  EXPECT_EQ(size("users"), 0u);

  std::ifstream in(copy("users", 1), std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), damaged);
  struct stat st {};
  ASSERT_EQ(::stat(copy("users", 1).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(dir_ / "users.kist.damaged-new"));

  // The store goes on as before: new entries after the cut, nothing read
  // from the copy.
  await(box.add(BoxValue("new")));
  reopenStore();
  EXPECT_EQ(open("users").values().size(), 1u);
}

TEST_F(BoxCutOffTest, AtMostThreeCopiesAreKeptTheNewestFirst) {
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE(round);
    auto box = open("r");
    await(box.put(0, BoxValue("round " + std::to_string(round))));
    closeStore();
    append("r", {static_cast<std::uint8_t>(round), 0xFF, 0xFF});  // a torn tail
    reopenStore();
    ::testing::internal::CaptureStdout();
    open("r");
    ::testing::internal::GetCapturedStdout();
    closeStore();
    reopenStore();
  }
  for (int n = 1; n <= 3; ++n) {
    std::ifstream in(copy("r", n), std::ios::binary);
    Bytes kept(std::istreambuf_iterator<char>(in), {});
    ASSERT_EQ(kept.size(), 3u) << n;
    EXPECT_EQ(kept[0], 6 - n);  // -1 holds round 5, -3 round 3
  }
  EXPECT_FALSE(fs::exists(copy("r", 4)));
}

TEST_F(BoxCutOffTest, WithoutRoomForTheCopyTheFileIsNotCut) {
  writeThree("full");
  flipBit("full", 6, 2);
  Bytes damaged = bytes("full");
  reopenStore();
  io_->fillDisk();
  ::testing::internal::CaptureStdout();
  try {
    open("full");
    ADD_FAILURE() << "the opening succeeded";
  } catch (const BoxOpenError& e) {
    try {
      std::rethrow_exception(e.cause());
    } catch (const BoxIoError& cause) {
      EXPECT_EQ(cause.code(), ENOSPC);
    }
  }
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(bytes("full"), damaged);
  EXPECT_FALSE(fs::exists(copy("full", 1)));
  EXPECT_FALSE(fs::exists(dir_ / "full.kist.damaged-new"));

  io_->freeDisk();
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(open("full").isEmpty());
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fs::exists(copy("full", 1)));
}

}  // namespace
}  // namespace pennalo::box::testing
