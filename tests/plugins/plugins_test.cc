// The native plug-ins for file saving and URL opening, reached as the app
// reaches them: NativeFileSaver / NativeUrlLauncher -> engine messenger ->
// plug-in. The desktop's default handlers are a recording .desktop entry in
// the test's private XDG directories, so no real browser or viewer starts
// and nothing touches the network.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "async/task.h"
#include "file_saver/file_saver_plugin.h"
#include "isolated_environment.h"
#include "platform/channels/method_channel.h"
#include "platform/files/file_saver.h"
#include "platform/urls/url_launcher.h"
#include "url_launcher/url_launcher_plugin.h"

namespace pennalo::platform {
namespace {

namespace fs = std::filesystem;
using pennalo::testing::runLoopUntil;
using pennalo::testing::testHome;

// The outcome of one task, run to its end on the loop.
template <class T>
struct Outcome {
  // Set only when the task returned normally.
  std::optional<T> value;
  std::string errorCode;  // PlatformChannelError::code(), or "other"
  // Set after either outcome; it is the only condition run() waits on.
  bool done = false;
};

// Awaits the task and records its value, or the channel error code for PlatformChannelError, or
// "other" for any other exception; the caller owns `out`.
template <class T>
async::Task<void> collect(async::Task<T> task, Outcome<T>* out) {
  try {
    out->value = co_await std::move(task);
  } catch (const PlatformChannelError& e) {
    out->errorCode = e.code();
  } catch (...) {
    out->errorCode = "other";
  }
  out->done = true;
}

// Wraps a void task as a bool task so it can go through the same Outcome; true means the task
// finished without throwing.
async::Task<bool> finished(async::Task<void> task) {
  co_await std::move(task);
  co_return true;
}

// The collector task is held in a local until `done` is set; `out` stays valid for it because the
// loop runs to completion before this function returns.
template <class T>
Outcome<T> run(async::Task<T> task) {
  Outcome<T> out;
  auto collector = collect(std::move(task), &out);
  runLoopUntil([&] { return out.done; });
  return out;
}

// Void tasks are reported as Outcome<bool>, with value true on success.
Outcome<bool> run(async::Task<void> task) { return run(finished(std::move(task))); }

// Reads the whole file as bytes; a missing file yields an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates parent directories first, then overwrites any existing file.
void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Must match the XDG_DOWNLOAD_DIR written in SetUpTestSuite.
fs::path downloads() { return testHome() / "Herunterladen"; }
fs::path launchLog() { return testHome() / "launched.txt"; }

// One line per argument the recorder received; an absent log gives an empty list.
std::vector<std::string> launchedArguments() {
  std::vector<std::string> lines;
  std::ifstream in(launchLog());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class PluginsTest : public ::testing::Test {
 protected:
  // Before GLib reads any user directory or default handler: downloads go to
  // ~/Herunterladen (as a German desktop configures it), and every scheme and
  // PDFs open with a recorder that appends its one argument to a log.
  static void SetUpTestSuite() {
    // Everything lives under the test's private home, so no real configuration is read or changed.
    fs::path home = testHome();
    writeFile(home / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n");
    fs::path recorder = home / "recorder.sh";
    // The script appends each argument on its own line to the log; owner_all makes it executable.
    writeFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + launchLog().string() + "'\n");
    fs::permissions(recorder, fs::perms::owner_all);
    // Exec passes one URI via %u, and MimeType declares the web and mail schemes plus PDF.
    writeFile(home / ".local/share/applications/pennalo-test-recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                  " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
                  "x-scheme-handler/mailto;application/pdf;\nNoDisplay=true\n");
    // ftp, javascript and file also point at the recorder, so if the launcher wrongly passed such
    // a URL on, it would appear in the log.
    std::string mimeapps = "[Default Applications]\n";
    for (const char* type :
         {"x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto",
          "x-scheme-handler/ftp", "x-scheme-handler/javascript", "x-scheme-handler/file",
          "application/pdf"})
      mimeapps += std::string(type) + "=pennalo-test-recorder.desktop\n";
    writeFile(home / ".config/mimeapps.list", mimeapps);
  }

  // Each test gets a fresh messenger with both plug-ins registered; TearDown releases it.
  void SetUp() override {
    messenger_ = pennalo_messenger_new();
    file_saver_plugin_register_with_messenger(messenger_);
    url_launcher_plugin_register_with_messenger(messenger_);
  }
  void TearDown() override { g_object_unref(messenger_); }

  // Returning G_SOURCE_CONTINUE keeps the timeout firing, so the loop wakes every 20 ms to re-read
  // the log.
  static gboolean keepPolling(gpointer) { return G_SOURCE_CONTINUE; }

  // Waits until the recorder has logged `count` arguments in total.
  // The recorder runs in a process of its own, so the log is polled.
  void waitForLaunches(std::size_t count) {
    guint poll = g_timeout_add(20, keepPolling, nullptr);
    runLoopUntil([&] { return launchedArguments().size() >= count; });
    g_source_remove(poll);
  }

  PennaloMessenger* messenger_ = nullptr;
};

// Each row is a name and extension paired with the exact file name expected directly in Downloads.
TEST_F(PluginsTest, SavedFileLandsDirectlyInDownloadsWhateverTheName) {
  // An absolute path into a directory of the test (not /etc/passwd: the
  // tests may run as root).
  fs::path outside = testHome() / "outside";
  // The absolute path is expected with every '/' turned into '_', e.g. "/a/b" becomes "_a_b", so
  // it stays a single file in Downloads.
  std::string absolute = (outside / "passwd").string();
  auto flattened = [](std::string s) {
    for (char& c : s)
      if (c == '/') c = '_';
    return s;
  };
  struct Row {
    std::string name, ext, expected;
  } rows[] = {
      {"Stundenplan von Max Muster", "pdf", "Stundenplan von Max Muster.pdf"},
      {"../../x", "pdf", ".._.._x.pdf"},
      {"../../x", "", ".._.._x"},
      {absolute, "", flattened(absolute)},
      {"a/b", "txt", "a_b.txt"},
      {"..", "", "Download"},
      {".", "", "Download"},
      {"", "pdf", "Download.pdf"},
      {"", "", "Download"},
      {std::string("a\0b", 3), "pdf", "a_b.pdf"},
      {"zeile\numbruch", "pdf", "zeile_umbruch.pdf"},
      {"x", "../../pdf", "x._.._pdf"},
      {"x", ".pdf", "x.pdf"},
  };
  // A fresh saver for each row; SCOPED_TRACE names the failing row.
  for (const auto& row : rows) {
    SCOPED_TRACE("name \"" + row.name + "\" ext \"" + row.ext + "\"");
    NativeFileSaver saver(messenger_);
    // The bytes include NUL and 0xFF to check that binary content arrives unchanged.
    std::vector<std::uint8_t> bytes = {'%', 'P', 'D', 'F', 0, 1, 2, 0xFF};
    auto saved = run(saver.saveFile(row.name, bytes, row.ext, "application/pdf"));
    ASSERT_TRUE(saved.value) << saved.errorCode;
    EXPECT_EQ(*saved.value, downloads() / row.expected);
    EXPECT_EQ(readFile(downloads() / row.expected), std::string(bytes.begin(), bytes.end()));
  }
  // None of the traversal targets may exist outside Downloads after the rows ran.
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(testHome().parent_path() / "x"));
  EXPECT_FALSE(fs::exists(testHome() / "x"));
  // No leftover file whose name starts with ".pennalo-save-" may remain.
  for (const auto& entry : fs::directory_iterator(downloads()))
    EXPECT_NE(entry.path().filename().string().rfind(".pennalo-save-", 0), 0u)
        << "temporary file left: " << entry.path();
}

TEST_F(PluginsTest, LongNamesAreCutAtACharacterBoundary) {
  // "ä" is two bytes in UTF-8, so 200 of them make 400 bytes, over the 255 checked below.
  std::string name;
  for (int i = 0; i < 200; ++i) name += "ä";  // 400 bytes
  NativeFileSaver saver(messenger_);
  auto saved = run(saver.saveFile(name, {'x'}, "pdf", "application/pdf"));
  ASSERT_TRUE(saved.value) << saved.errorCode;
  std::string file = saved.value->filename().string();
  // The cut name fits 255 bytes, is still valid UTF-8 and keeps its ".pdf" suffix.
  EXPECT_LE(file.size(), 255u);
  EXPECT_TRUE(g_utf8_validate(file.c_str(), -1, nullptr));
  EXPECT_EQ(file.substr(file.size() - 4), ".pdf");
  EXPECT_EQ(saved.value->parent_path(), downloads());
}

// Saving the same name twice gives the same path, and the second content replaces the first.
TEST_F(PluginsTest, ExistingFileIsReplacedAndLinksAreNotFollowed) {
  NativeFileSaver saver(messenger_);
  auto first =
      run(saver.saveFile("Stundenplan von Anna", {'a', 'l', 't'}, "pdf", "application/pdf"));
  auto second =
      run(saver.saveFile("Stundenplan von Anna", {'n', 'e', 'u'}, "pdf", "application/pdf"));
  ASSERT_TRUE(first.value && second.value);
  EXPECT_EQ(*first.value, *second.value);
  EXPECT_EQ(readFile(*second.value), "neu");

  // A link in Downloads named verweis.txt points at a file outside; saving "verweis" with "txt"
  // must leave a regular file there and the link's target untouched.
  fs::path target = testHome() / "target.txt";
  writeFile(target, "bleibt");
  fs::create_directories(downloads());
  fs::create_symlink(target, downloads() / "verweis.txt");
  auto linked = run(saver.saveFile("verweis", {'n', 'e', 'u'}, "txt", "text/plain"));
  ASSERT_TRUE(linked.value) << linked.errorCode;
  EXPECT_FALSE(fs::is_symlink(*linked.value));
  EXPECT_EQ(readFile(*linked.value), "neu");
  EXPECT_EQ(readFile(target), "bleibt");
}

TEST_F(PluginsTest, SaveFailuresAreErrorRepliesAndLeaveNothingBehind) {
  // A directory named Ordner.pdf occupies the target path, so the save fails with io_error.
  fs::create_directories(downloads() / "Ordner.pdf");
  NativeFileSaver saver(messenger_);
  auto onDirectory = run(saver.saveFile("Ordner", {'x'}, "pdf", "application/pdf"));
  EXPECT_EQ(onDirectory.errorCode, "io_error");
  for (const auto& entry : fs::directory_iterator(downloads()))
    EXPECT_NE(entry.path().filename().string().rfind(".pennalo-save-", 0), 0u);

  // A raw channel sends malformed calls that NativeFileSaver itself would not build.
  MethodChannel channel(messenger_, FILE_SAVER_PLUGIN_CHANNEL);
  // Rows cover bad base64, a missing mimeType, array arguments, a relative path, a missing file
  // and an unknown method.
  struct Row {
    std::string method;
    nlohmann::json args;
    std::string code;
  } rows[] = {
      {"saveFile",
       {{"name", "a"}, {"ext", "pdf"}, {"mimeType", "x/y"}, {"bytes", "not base64!"}},
       "bad_args"},
      {"saveFile", {{"name", "a"}, {"ext", "pdf"}, {"bytes", "AAAA"}}, "bad_args"},
      {"saveFile", nlohmann::json::array(), "bad_args"},
      {"openFile", {{"path", "relativ.pdf"}}, "bad_args"},
      {"openFile", {{"path", (testHome() / "fehlt.pdf").string()}}, "not_found"},
      {"deleteFile", nlohmann::json::object(), "unknown_method"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.method + " " + row.args.dump());
    auto reply = run(channel.invoke(row.method, row.args));
    EXPECT_FALSE(reply.value);
    EXPECT_EQ(reply.errorCode, row.code);
  }
}

// Shell metacharacters in the name must reach the recorder unchanged, as part of one argument.
TEST_F(PluginsTest, SavedFileOpensWithTheDefaultApplication) {
  NativeFileSaver saver(messenger_);
  auto saved =
      run(saver.saveFile("Stundenplan von $(id); `id`",
                         {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'}, "pdf", "application/pdf"));
  ASSERT_TRUE(saved.value) << saved.errorCode;
  std::size_t before = launchedArguments().size();
  auto opened = run(saver.openFile(*saved.value));
  ASSERT_TRUE(opened.value) << opened.errorCode;
  waitForLaunches(before + 1);
  // g_autofree releases the URI string when it goes out of scope.
  g_autofree gchar* uri = g_filename_to_uri(saved.value->c_str(), nullptr, nullptr);
  std::string launched = launchedArguments().back();
  // The recorder may receive either a file URI or the plain path.
  EXPECT_TRUE(launched == uri || launched == saved.value->string()) << launched;
}

// An empty code means the URL must be opened and logged verbatim; otherwise the given error is
// expected and nothing is launched.
TEST_F(PluginsTest, OnlyWebAndMailAddressesAreOpened) {
  struct Row {
    std::string url;
    std::string code;  // empty: opened
  } rows[] = {
      {"https://127.0.0.1/kurs?id=3&x=1", ""},
      {"http://127.0.0.1/", ""},
      {"HTTPS://127.0.0.1/GROSS", ""},
      {"mailto:schueler@example.org?subject=Hallo", ""},
      {"https://127.0.0.1/$(touch%20x);`id`", ""},
      {"file:///etc/passwd", "unsupported_scheme"},
      {"javascript:alert(1)", "unsupported_scheme"},
      {"ftp://127.0.0.1/datei", "unsupported_scheme"},
      {"data:text/html,hallo", "unsupported_scheme"},
      {"https:///ohne-host", "invalid_url"},
      {"https://127.0.0.1/mit leerzeichen", "invalid_url"},
      {"https://127.0.0.1/\nzeile", "invalid_url"},
      {"keine url", "invalid_url"},
      {"", "invalid_url"},
  };
  NativeUrlLauncher launcher(messenger_);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    // Counting the log lines first lets each row detect only its own launch.
    std::size_t before = launchedArguments().size();
    auto result = run(launcher.launchUrl(row.url));
    if (row.code.empty()) {
      ASSERT_TRUE(result.value) << result.errorCode;
      waitForLaunches(before + 1);
      EXPECT_EQ(launchedArguments().back(), row.url);
    } else {
      EXPECT_FALSE(result.value);
      EXPECT_EQ(result.errorCode, row.code);
      EXPECT_EQ(launchedArguments().size(), before);
    }
  }
}

// A messenger with no plug-ins registered makes both wrappers fail with "no_handler" instead of
// crashing.
TEST_F(PluginsTest, MissingPluginIsAnErrorNotACrash) {
  PennaloMessenger* bare = pennalo_messenger_new();
  NativeUrlLauncher launcher(bare);
  NativeFileSaver saver(bare);
  EXPECT_EQ(run(launcher.launchUrl("https://127.0.0.1/")).errorCode, "no_handler");
  EXPECT_EQ(run(saver.saveFile("a", {}, "txt", "text/plain")).errorCode, "no_handler");
  g_object_unref(bare);
}

}  // namespace
}  // namespace pennalo::platform
