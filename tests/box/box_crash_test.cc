// Other processes: a writer killed at random points loses no write it had
// reported complete, and a box held by another process cannot be opened.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "box_fixture.h"
#include "crash_sequence.h"

extern char** environ;

namespace pennalo::box::testing {
namespace {

using ::testing::HasSubstr;

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's standard output
};

Child spawnChild(const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(BOX_CRASH_CHILD));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Child child;
  int rc = posix_spawn(&child.pid, BOX_CRASH_CHILD, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) throw std::runtime_error("posix_spawn failed");
  child.out = fds[0];
  return child;
}

// Reads the child's output until it contains `needle` (or the child ends).
std::string readUntil(int fd, const std::string& needle) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (text.find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

std::string readToEnd(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  return text;
}

void killChild(Child& child) {
  ::kill(child.pid, SIGKILL);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
}

class BoxCrashTest : public BoxFixture {
 protected:
  // `mode` is the child's: "write" (durable) or "write-unsynced". Either way a
  // write reported complete is in the file, which a kill cannot undo.
  void killedWriterLosesNoReportedWrite(const std::string& mode);
};

TEST_F(BoxCrashTest, KilledWriterLosesNoReportedWrite) {
  killedWriterLosesNoReportedWrite("write");
}

TEST_F(BoxCrashTest, KilledUnsyncedWriterLosesNoReportedWrite) {
  killedWriterLosesNoReportedWrite("write-unsynced");
}

void BoxCrashTest::killedWriterLosesNoReportedWrite(const std::string& mode) {
  std::mt19937 random(20261215);
  std::map<std::uint32_t, std::string> expected;
  std::uint64_t applied = 0;  // writes of the sequence known to be in the file
  for (int cycle = 0; cycle < 100; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    closeStore();
    Child child = spawnChild({mode, dir_.string(), std::to_string(applied)});
    std::string out = readUntil(child.out, "ready\n");
    ASSERT_THAT(out, HasSubstr("ready\n"));
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
    killChild(child);
    out += readToEnd(child.out);
    ::close(child.out);

    // The writes the child reported, as a count of the sequence.
    std::uint64_t reported = applied;
    std::size_t start = out.find("ready\n") + 6;
    std::istringstream lines(out.substr(start));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && lines.good()) reported = std::stoull(line) + 1;
    ASSERT_GE(reported, applied);

    reopenStore();
    auto box = open<std::string>("crash");
    std::map<std::uint32_t, std::string> actual;
    for (std::size_t i = 0; i < box.length(); ++i) actual[box.keyAt(i).asInt()] = box.getAt(i);
    while (applied < reported) applyCrashWrite(expected, applied++);
    // One more write may have completed without being reported.
    if (actual != expected) applyCrashWrite(expected, applied++);
    ASSERT_EQ(actual, expected) << "the box is no prefix of the write sequence";
  }
  EXPECT_GT(applied, 100u) << "the writer hardly ran";
}

TEST_F(BoxCrashTest, BoxHeldByAnotherProcessFailsWithAClearError) {
  Child child = spawnChild({"hold", dir_.string(), "Held"});
  ASSERT_THAT(readUntil(child.out, "ready\n"), HasSubstr("ready"));
  try {
    open("held");
    ADD_FAILURE() << "opened a box that another process holds";
  } catch (const BoxLockedError& e) {
    EXPECT_EQ(e.box(), "held");
    EXPECT_THAT(e.what(), HasSubstr("\"held\" is already in use by another process"));
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ / "held.lock"));
  killChild(child);
  ::close(child.out);
  EXPECT_NO_THROW(open("held"));
}

}  // namespace
}  // namespace pennalo::box::testing
