// pennalo-box against files written by the store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "box/box_format.h"
#include "box_fixture.h"
#include "constants/build_config.h"

namespace pennalo::box::testing {
namespace {

using ::testing::HasSubstr;

struct ToolRun {
  int status;
  std::string out;
};

ToolRun tool(const std::string& args) {
  // The tool path is quoted so the shell takes it as one word, and stderr is discarded, so `out`
  // holds only what the tool prints to stdout.
  std::string command = std::string("'") + PENNALO_BOX_TOOL + "' " + args + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int status = ::pclose(pipe);
  // The tool's exit code when it exited normally, or -1 when it ended any other way (for example
  // by a signal), so such a run never matches an expected status.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class BoxToolTest : public BoxFixture {
 public:
  // Wraps the fixture's path for `name` in single quotes, so the shell passes it to the tool as
  // one argument.
  std::string quoted(const std::string& name) { return "'" + file(name).string() + "'"; }
};

TEST_F(BoxToolTest, DumpsALegacyBoxWrittenWithTheBuiltInKey) {
  auto box = open("appSettings", BoxCipher::fromText(build_config::kLegacyBoxKey));
  await(box.put("tokens", BoxValue(std::vector<std::string>{R"({"token":"t1"})"})));
  await(box.put(3, 2.5));
  closeStore();

  // `--legacy` makes the tool read the frames with the built-in key the box was written with.
  ToolRun run = tool("dump " + quoted("appsettings") + " --legacy");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(
      run.out,
      "{\"key\":3,\"type\":\"double\",\"value\":2.5}\n"
      "{\"key\":\"tokens\",\"type\":\"string-list\",\"value\":[\"{\\\"token\\\":\\\"t1\\\"}\"]}\n");
  // Without the key every frame fails its CRC.
  EXPECT_EQ(tool("verify " + quoted("appsettings")).status, 1);
}

TEST_F(BoxToolTest, DumpShowsRecordsAsTheirJson) {
  // A record of adapter 0 holding JSON text: type 32, then a string value.
  Bytes frame = {0, 0, 0, 0, format::kIntKey, 0, 0, 0, 0, 32, format::kString, 12, 0, 0, 0};
  for (char c : std::string(R"({"name":"M"})")) frame.push_back(static_cast<std::uint8_t>(c));
  // The first four bytes get the whole frame's length, counting the four CRC bytes still to come:
  // 15 header bytes plus the 12 bytes of `{"name":"M"}` make 27, so 31 is written.
  format::writeU32(frame.data(), static_cast<std::uint32_t>(frame.size() + 4));
  // The CRC covers every byte before it, the length field included, so it must be computed after
  // that field is written.
  std::uint32_t crc = format::crc32(0, frame);
  frame.resize(frame.size() + 4);
  format::writeU32(frame.data() + frame.size() - 4, crc);
  writeBytes("users", frame);

  ToolRun run = tool("dump " + quoted("users"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "{\"key\":0,\"type\":\"record:0\",\"value\":{\"name\":\"M\"}}\n");
}

TEST_F(BoxToolTest, VerifyReportsCountsAndTheBrokenTail) {
  auto box = open("v");
  await(box.put(1, "a"));
  await(box.put(1, "b"));
  await(box.put(2, "c"));
  await(box.deleteKey(2));
  closeStore();
  // The file's size before any damage, which is where the tool must report the broken tail to
  // begin.
  auto intact = size("v");

  ToolRun ok = tool("verify " + quoted("v"));
  EXPECT_EQ(ok.status, 0);
  // Four writes give four frames: key 1 is live with "b"; its first put and the put of key 2 are
  // superseded (the delete ends key 2), and the delete itself is neither live nor superseded.
  EXPECT_EQ(ok.out, "frames: 4\nlive entries: 1\nsuperseded frames: 2\nbroken tail: none\n");

  // Three bytes appended after the last frame are too short to be a frame, so verify reports a
  // broken tail and exits with 1.
  append("v", {1, 2, 3});
  ToolRun broken = tool("verify " + quoted("v"));
  EXPECT_EQ(broken.status, 1);
  EXPECT_THAT(broken.out, HasSubstr("broken tail at offset: " + std::to_string(intact)));

  // Status 2, not 1, both for a file that cannot be opened and for the `--key 12` argument, so it
  // is kept apart from damaged contents.
  EXPECT_EQ(tool("verify '" + (dir_ / "missing.kist").string() + "'").status, 2);
  EXPECT_EQ(tool("dump " + quoted("v") + " --key 12").status, 2);
}

TEST_F(BoxToolTest, SalvageFindsTheFramesAfterADamagedOneInTheCutOffCopy) {
  // The same damage and salvage run once on a plain box and once on one encrypted with the
  // built-in key.
  for (bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    auto cipher =
        encrypted ? std::optional(BoxCipher::fromText(build_config::kLegacyBoxKey)) : std::nullopt;
    std::string name = encrypted ? "legacy" : "users";
    std::string keyArg = encrypted ? " --legacy" : "";
    {
      auto box = open(name, cipher);
      await(box.add(BoxValue("first")));
      await(box.add(BoxValue("second")));
      await(box.add(BoxValue("third")));
      await(box.put(1, BoxValue("second, changed")));
    }
    closeStore();
    flipBit(name, 6, 2);  // the first frame's key: the store keeps nothing of this box
    reopenStore();
    ::testing::internal::CaptureStdout();
    // The store prints while opening the damaged box; capturing stdout keeps that out of the
    // test's output, and the capture is discarded.
    EXPECT_TRUE(open(name, cipher).isEmpty());
    ::testing::internal::GetCapturedStdout();
    closeStore();

    // The store leaves the damaged file under this name, which the tool reads instead of the live
    // box file.
    std::string kept = "'" + (dir_ / (name + ".kist.damaged-1")).string() + "'";
    ToolRun run = tool("salvage " + kept + keyArg);
    EXPECT_EQ(run.status, 0);
    // Key 0 ("first") is lost with its damaged frame, and key 1 shows only its later value
    // "second, changed".
    EXPECT_EQ(run.out,
              "{\"key\":1,\"type\":\"string\",\"value\":\"second, changed\"}\n"
              "{\"key\":2,\"type\":\"string\",\"value\":\"third\"}\n");

    // The salvaged frames become a box file of their own, which the store reads.
    std::string out = (dir_ / ("salvaged-" + name + ".kist")).string();
    EXPECT_EQ(tool("salvage " + kept + keyArg + " --out '" + out + "'").status, 0);
    // A second run with the same `--out` finds the file the first run wrote and exits with 2.
    EXPECT_EQ(tool("salvage " + kept + keyArg + " --out '" + out + "'").status, 2)
        << "an existing file is never overwritten";
    // The store is reopened so it reads the salvaged file as a box of its own.
    reopenStore();
    auto salvaged = open("salvaged-" + name, cipher);
    EXPECT_THAT(salvaged.keys(), ::testing::ElementsAre(BoxKey(1u), BoxKey(2u)));
    EXPECT_EQ(salvaged.get(1)->asString(), "second, changed");
    closeStore();
    // Reopened so the next pass of the loop starts on a fresh store.
    reopenStore();
  }
  // Nothing intact: status 1.
  writeBytes("noise", Bytes(64, 0xAB));
  // Bytes with no intact frame anywhere make salvage exit with 1.
  EXPECT_EQ(tool("salvage " + quoted("noise")).status, 1);
}

}  // namespace
}  // namespace pennalo::box::testing
