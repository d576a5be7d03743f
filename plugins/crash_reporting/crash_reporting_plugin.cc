/*
 * Installs handlers for fatal signals that write a crash record into an outbox directory and then
 * let the signal end the process as usual; a channel method reports the outbox path and whether
 * the handlers are installed. Installation stores the path in a fixed global buffer, warms up
 * backtrace, allocates an alternate stack and registers onFatalSignal with every fatal signal
 * blocked during handling. The handler builds paths and lines in fixed Line buffers and writes a
 * dot-named temporary file. It then syncs that file and renames it to its final name. g_handling
 * lets only the first thread that faults write.
 */
#include "crash_reporting/crash_reporting_plugin.h"

#include <execinfo.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <limits.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "crash_reporting/crash_record_format.h"

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kMaxFrames = 128;

// Everything the handler touches is static and prepared beforehand.
char g_outbox[PATH_MAX];
std::size_t g_outbox_length = 0;
bool g_installed = false;
void* g_frames[kMaxFrames];
// Set by the first thread to enter onFatalSignal and never cleared.
std::atomic_flag g_handling = ATOMIC_FLAG_INIT;

// ---- async-signal-safe writing ------------------------------------------

// A fixed buffer that collects text without allocating.
struct Line {
  // Sized for the outbox path plus a file name; installation keeps the path at least 64 bytes
  // under PATH_MAX.
  char text[PATH_MAX + 64];
  std::size_t length = 0;

  // Stops silently one byte short of the buffer, so c_str always has room for the terminator.
  void add(const char* s) {
    while (*s != '\0' && length < sizeof(text) - 1) text[length++] = *s++;
  }
  void addNumber(unsigned long long value, unsigned base = 10) {
    char digits[32];
    int n = 0;
    // Collects digits least significant first, then copies them back reversed: 300 collects
    // '0','0','3' and emits "300"; zero still yields "0".
    do {
      digits[n++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value != 0 && n < static_cast<int>(sizeof(digits)));
    while (n > 0 && length < sizeof(text) - 1) text[length++] = digits[--n];
  }
  void addSigned(long long value) {
    if (value < 0) {
      add("-");
      // Negating value + 1 keeps the negation in range for LLONG_MIN, whose magnitude 2^63 only
      // fits once unsigned.
      addNumber(static_cast<unsigned long long>(-(value + 1)) + 1);
    } else {
      addNumber(static_cast<unsigned long long>(value));
    }
  }
  const char* c_str() {
    text[length] = '\0';
    return text;
  }
};

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      // Retries after an interrupted write and continues after a short one; any other error drops
      // the rest of the line.
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void writeLine(int fd, Line& line) {
  line.add("\n");
  writeAll(fd, line.text, line.length);
}

void writeRecord(int sig, siginfo_t* info) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  long long pid = getpid();

  Line name;  // "<seconds>-<pid>"
  name.addNumber(static_cast<unsigned long long>(now.tv_sec));
  name.add("-");
  name.addSigned(pid);

  // The temporary name starts with '.', so a reader skips it until the rename.
  Line temp;
  temp.add(g_outbox);
  temp.add("/." PENNALO_CRASH_RECORD_PREFIX);
  temp.add(name.c_str());
  temp.add(".tmp");
  Line final_path;
  final_path.add(g_outbox);
  final_path.add("/" PENNALO_CRASH_RECORD_PREFIX);
  final_path.add(name.c_str());
  final_path.add(PENNALO_CRASH_RECORD_SUFFIX);

  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;

  Line line;
  line.add(PENNALO_CRASH_RECORD_MAGIC);
  writeLine(fd, line);
  line = Line{};
  line.add("signal: ");
  line.addSigned(sig);
  writeLine(fd, line);
  line = Line{};
  line.add("code: ");
  line.addSigned(info != nullptr ? info->si_code : 0);
  writeLine(fd, line);
  line = Line{};
  line.add("address: 0x");
  line.addNumber(info != nullptr ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0, 16);
  writeLine(fd, line);
  line = Line{};
  line.add("pid: ");
  line.addSigned(pid);
  writeLine(fd, line);
  line = Line{};
  line.add("time: ");
  line.addNumber(static_cast<unsigned long long>(now.tv_sec));
  writeLine(fd, line);
  line = Line{};
  line.add(PENNALO_CRASH_RECORD_BACKTRACE);
  writeLine(fd, line);

  // g_frames is static, so the handler keeps its frame array off its own stack.
  int frames = backtrace(g_frames, kMaxFrames);
  // Return addresses point just past their call, which after a call that
  // never returns (abort) lies in the next function; name the call itself.
  for (int i = 0; i < frames; ++i) g_frames[i] = static_cast<char*>(g_frames[i]) - 1;
  backtrace_symbols_fd(g_frames, frames, fd);
  fsync(fd);
  close(fd);
  // The rename comes after fsync and close, so the final name appears only on a complete record.
  rename(temp.c_str(), final_path.c_str());
}

void onFatalSignal(int sig, siginfo_t* info, void*) {
  // test_and_set returns false only for the first caller, so one thread writes a record.
  if (!g_handling.test_and_set()) {
    writeRecord(sig, info);
  } else {
    // Another thread is writing its record; give it time before this
    // thread's signal ends the process.
    struct timespec pause {
      0, 100 * 1000 * 1000
    };
    // Fifty pauses of 100 ms wait about five seconds.
    for (int i = 0; i < 50; ++i) nanosleep(&pause, nullptr);
  }
  // The default action ends the process once this handler returns (the
  // signal stays blocked until then); a fault re-raises by itself when the
  // instruction runs again.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  raise(sig);
}

bool prepareAlternateStack() {
  // The stack is kept for the life of the process, because once registered the kernel keeps using
  // it for the calling thread.
  static void* stack = nullptr;
  if (stack != nullptr) return true;
  // At least 64 KiB, even where SIGSTKSZ is smaller.
  std::size_t size = std::max<std::size_t>(SIGSTKSZ, 64 * 1024);
  stack = g_malloc(size);
  stack_t ss{};
  ss.ss_sp = stack;
  ss.ss_size = size;
  ss.ss_flags = 0;
  return sigaltstack(&ss, nullptr) == 0;
}

void handleCall(PennaloMethodCall* call, gpointer) {
  if (g_strcmp0(pennalo_method_call_get_method(call), "outbox") != 0) {
    std::string message =
        std::string("Unknown method \"") + pennalo_method_call_get_method(call) + "\".";
    pennalo_method_call_respond_error(call, "unknown_method", message.c_str());
    return;
  }
  nlohmann::json reply = {{"directory", std::string(g_outbox, g_outbox_length)},
                          {"installed", g_installed}};
  // The replace handler turns invalid UTF-8 in the path into U+FFFD instead of throwing.
  std::string text = reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  pennalo_method_call_respond_success(call, text.c_str());
}

}  // namespace

gboolean crash_reporting_plugin_install_signal_handlers(const gchar* outbox_directory) {
  g_return_val_if_fail(outbox_directory != nullptr, FALSE);
  std::size_t length = std::strlen(outbox_directory);
  // Room for "/.native-<seconds>-<pid>.tmp" in the handler's fixed buffers.
  if (length == 0 || length + 64 >= sizeof(g_outbox)) return FALSE;
  if (g_mkdir_with_parents(outbox_directory, 0700) != 0) return FALSE;
  std::memcpy(g_outbox, outbox_directory, length + 1);
  g_outbox_length = length;
  // A later call stops here after switching the directory, so the handlers and the stack are set
  // up once.
  if (g_installed) return TRUE;

  // backtrace() loads the unwinder on its first use, which allocates; do
  // that here rather than inside the handler.
  void* warm_up[2];
  backtrace(warm_up, 2);

  bool alternate = prepareAlternateStack();
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | (alternate ? SA_ONSTACK : 0);
  sigemptyset(&action.sa_mask);
  // Every fatal signal stays blocked while the handler runs, so another one cannot interrupt it on
  // its thread.
  for (int sig : kFatalSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kFatalSignals) sigaction(sig, &action, nullptr);
  g_installed = true;
  return TRUE;
}

void crash_reporting_plugin_register_with_registrar(PennaloPluginRegistrar* registrar) {
  g_autofree gchar* outbox = g_build_filename(g_get_user_cache_dir(), "pennalo", "crash", nullptr);
  // A failure only logs; the channel is still registered and then reports installed as false.
  if (!crash_reporting_plugin_install_signal_handlers(outbox))
    g_warning("Crash reporting: cannot prepare the crash outbox %s", outbox);
  pennalo_messenger_set_method_handler(pennalo_plugin_registrar_get_messenger(registrar),
                                       CRASH_REPORTING_PLUGIN_CHANNEL, handleCall, nullptr,
                                       nullptr);
}
