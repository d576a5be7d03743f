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
  std::string command = std::string("'") + PENNALO_BOX_TOOL + "' " + args + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class BoxToolTest : public BoxFixture {
 public:
  std::string quoted(const std::string& name) { return "'" + file(name).string() + "'"; }
};

TEST_F(BoxToolTest, DumpsALegacyBoxWrittenWithTheBuiltInKey) {
  auto box = open("appSettings", BoxCipher::fromText(build_config::kLegacyBoxKey));
  await(box.put("tokens", BoxValue(std::vector<std::string>{R"({"token":"t1"})"})));
  await(box.put(3, 2.5));
  closeStore();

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
  format::writeU32(frame.data(), static_cast<std::uint32_t>(frame.size() + 4));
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
  auto intact = size("v");

  ToolRun ok = tool("verify " + quoted("v"));
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "frames: 4\nlive entries: 1\nsuperseded frames: 2\nbroken tail: none\n");

  append("v", {1, 2, 3});
  ToolRun broken = tool("verify " + quoted("v"));
  EXPECT_EQ(broken.status, 1);
  EXPECT_THAT(broken.out, HasSubstr("broken tail at offset: " + std::to_string(intact)));

  EXPECT_EQ(tool("verify '" + (dir_ / "missing.kist").string() + "'").status, 2);
  EXPECT_EQ(tool("dump " + quoted("v") + " --key 12").status, 2);
}

}  // namespace
}  // namespace pennalo::box::testing
