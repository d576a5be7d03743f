// What crash data must not carry: the user's home folder (the account name
// of the operating system) in paths, and no core file at all.
#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/crash/core_dumps.h"
#include "platform/crash/crash_event.h"
#include "platform/crash/scrubber.h"

namespace pennalo::crash {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(CrashPrivacyTest, TheHomeFolderIsWrittenAsTilde) {
  struct Row {
    const char* home;
    const char* in;
    const char* out;
  } rows[] = {
      {"/home/max", "Cannot open /home/max/.local/share/pennalo/users.kist: No space left",
       "Cannot open ~/.local/share/pennalo/users.kist: No space left"},
      {"/home/max/", "/home/max", "~"},
      {"/home/max", "at /home/max: and /home/max/a", "at ~: and ~/a"},
      {"/home/max", "/home/maxi/x and /home/max.old/y", "/home/maxi/x and /home/max.old/y"},
      {"/", "/usr/lib/x.so", "/usr/lib/x.so"},
      {"", "/home/max/x", "/home/max/x"},
  };
  for (const auto& row : rows) EXPECT_EQ(hideHomeDirectory(row.in, row.home), row.out) << row.in;
}

TEST(CrashPrivacyTest, EventsCarryNoHomeFolder) {
  std::string home = g_get_home_dir();
  ASSERT_GT(home.size(), 1u);
  EventInfo info;
  info.type = "pennalo::box::BoxOpenError";
  info.message = "Cannot open the box \"users\": Cannot write " + home +
                 "/.local/share/pennalo/users.kist: No space left on device";
  StackFrame frame;
  frame.function = "pennalo::Storage::saveAccount";
  frame.module = home + "/pennalo/build/bundle/lib/libpennalo_app.so";
  frame.file = home + "/pennalo/lib/data/storage/storage.cc";
  frame.line = 42;
  info.stack.push_back(frame);
  info.extra = {{"native_record", {{"executable", home + "/pennalo/pennalo_launcher"}}}};

  std::string text = makeEvent(info, "pennalo@test").dump();
  EXPECT_THAT(text, Not(HasSubstr(home)));
  EXPECT_THAT(text, HasSubstr("~/.local/share/pennalo/users.kist"));
  EXPECT_THAT(text, HasSubstr("~/pennalo/build/bundle/lib/libpennalo_app.so"));
}

TEST(CrashPrivacyTest, AProcessOfTheAppWritesNoCoreFile) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool disabled = disableCoreDumps();
    struct rlimit limit {};
    ::getrlimit(RLIMIT_CORE, &limit);
    if (!disabled || limit.rlim_cur != 0 || limit.rlim_max != 0 ||
        ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0)
      ::_exit(3);
    std::abort();  // would dump core here
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child's checks failed: " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_FALSE(WCOREDUMP(status));
}

}  // namespace
}  // namespace pennalo::crash
