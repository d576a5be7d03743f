/*
 * Serves two channel methods. saveFile decodes Base64 bytes and writes them under a sanitised name
 * into the downloads directory; openFile hands an existing regular file to the default
 * application. saveFile does its disk work on a GTask worker thread, with a SaveJob owned by the
 * task. Both methods keep a reference to the call until their completion callback answers it.
 * Argument errors are answered at once with bad_args, and I/O or launch failures with their GError
 * message.
 */
#include "file_saver/file_saver_plugin.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/method_args.h"
#include "utils/base64.h"

namespace {

using pennalo::plugins::argumentsObject;
using pennalo::plugins::respondBadArgs;
using pennalo::plugins::stringField;

constexpr std::size_t kMaxFileNameBytes = 255;  // NAME_MAX of the common Linux file systems
constexpr std::size_t kMaxExtensionBytes = 32;
constexpr char kFallbackName[] = "Download";

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string cutUtf8(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// Separators and control characters (NUL included) would let a name reach
// another directory or confuse other programs; they become '_'.
std::string withoutSeparators(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    auto u = static_cast<unsigned char>(c);
    // Example: "a/b" becomes "a_b".
    if (c == '/' || u < 0x20 || u == 0x7F) c = '_';
  }
  return out;
}

std::string safeFileName(const std::string& name, const std::string& ext) {
  std::string extension = withoutSeparators(ext);
  // Leading dots are dropped, so "..pdf" gives the suffix ".pdf" rather than a doubled dot.
  extension.erase(0, extension.find_first_not_of('.'));
  extension = cutUtf8(extension, kMaxExtensionBytes);
  std::string suffix = extension.empty() ? "" : "." + extension;

  // The base is cut to leave room for the suffix, keeping the whole name within 255 bytes.
  std::string base = cutUtf8(withoutSeparators(name), kMaxFileNameBytes - suffix.size());
  // Examples: name "" with ext "pdf" gives "Download.pdf"; name ".." with ext "" gives "Download".
  if (base.empty() || base == "." || base == "..") base = kFallbackName;
  return base + suffix;
}

// The downloads directory as the user configured it (XDG user dirs), or
// ~/Downloads when none is configured.
std::string downloadsDirectory() {
  const gchar* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (configured != nullptr && *configured != '\0') {
    // g_canonicalize_filename resolves a relative setting against the current directory and
    // removes "." and ".." parts.
    g_autofree gchar* absolute = g_canonicalize_filename(configured, nullptr);
    return absolute;
  }
  g_autofree gchar* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  return fallback;
}

// Owned by the GTask as task data and deleted by its destroy notify; holds one reference to bytes,
// which the destructor drops.
struct SaveJob {
  std::string directory;
  std::string fileName;
  GBytes* bytes = nullptr;
  std::string path;  // result
  ~SaveJob() {
    if (bytes != nullptr) g_bytes_unref(bytes);
  }
};

bool writeAll(int fd, const guint8* data, gsize size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<gsize>(n);
  }
  return true;
}

GError* ioError(const std::string& what, int error_number) {
  return g_error_new(G_IO_ERROR, g_io_error_from_errno(error_number), "%s: %s", what.c_str(),
                     g_strerror(error_number));
}

// Runs on a GTask worker thread: temporary file beside the target, written
// and synced, then renamed over the target so a reader never sees half a file
// and an existing file is replaced in one step.
void saveInThread(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  auto* job = static_cast<SaveJob*>(task_data);
  if (g_mkdir_with_parents(job->directory.c_str(), 0755) != 0) {
    // errno is saved at once, since later calls may overwrite it.
    int e = errno;
    g_task_return_error(task, ioError("Cannot create the downloads directory", e));
    return;
  }
  g_autofree gchar* target =
      g_build_filename(job->directory.c_str(), job->fileName.c_str(), nullptr);
  g_autofree gchar* temp =
      g_build_filename(job->directory.c_str(), ".pennalo-save-XXXXXX", nullptr);
  // g_mkstemp_full fills in the XXXXXX of temp in place. The file lies in the target directory, so
  // the rename stays on one file system.
  int fd = g_mkstemp_full(temp, O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) {
    int e = errno;
    g_task_return_error(task, ioError("Cannot create a temporary file", e));
    return;
  }
  gsize size = 0;
  const auto* data = static_cast<const guint8*>(g_bytes_get_data(job->bytes, &size));
  // Created 0644 minus the umask: downloads are ordinary user files.
  bool ok = writeAll(fd, data, size) && fsync(fd) == 0;
  int e = errno;
  // A close failure counts only when every earlier step succeeded, so the first error is the one
  // reported.
  if (close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    g_unlink(temp);
    g_task_return_error(task, ioError("Cannot write the file", e));
    return;
  }
  // rename replaces any existing file of the same name.
  if (g_rename(temp, target) != 0) {
    e = errno;
    g_unlink(temp);
    g_task_return_error(task, ioError("Cannot store the file under its name", e));
    return;
  }
  job->path = target;
  g_task_return_boolean(task, TRUE);
}

// Runs on the main context where the task was created. Answers with the saved path as a JSON
// string or with io_error, then drops the call reference taken in saveFile.
void saveDone(GObject*, GAsyncResult* result, gpointer user_data) {
  auto* call = static_cast<PennaloMethodCall*>(user_data);
  GTask* task = G_TASK(result);
  g_autoptr(GError) error = nullptr;
  if (!g_task_propagate_boolean(task, &error)) {
    pennalo_method_call_respond_error(call, "io_error", error->message);
  } else {
    auto* job = static_cast<SaveJob*>(g_task_get_task_data(task));
    nlohmann::json path = job->path;
    std::string text = path.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    pennalo_method_call_respond_success(call, text.c_str());
  }
  pennalo_method_call_unref(call);
}

void saveFile(PennaloMethodCall* call, const nlohmann::json& args) {
  auto name = stringField(args, "name");
  auto ext = stringField(args, "ext");
  auto mime = stringField(args, "mimeType");
  auto bytes = stringField(args, "bytes");
  // All four fields must be strings before anything is decoded.
  if (!name || !ext || !mime || !bytes) {
    respondBadArgs(call, "saveFile needs the strings name, ext, mimeType and bytes.");
    return;
  }
  std::vector<std::uint8_t> decoded;
  try {
    decoded = pennalo::base64Decode(*bytes);
  } catch (const std::invalid_argument&) {
    respondBadArgs(call, "saveFile: bytes is not Base64.");
    return;
  }
  auto* job = new SaveJob;
  job->directory = downloadsDirectory();
  job->fileName = safeFileName(*name, *ext);
  job->bytes = g_bytes_new(decoded.data(), decoded.size());

  // The task holds a call reference for saveDone. g_task_run_in_thread keeps the task alive, so
  // the g_autoptr release at scope end does not end the job.
  g_autoptr(GTask) task = g_task_new(nullptr, nullptr, saveDone, pennalo_method_call_ref(call));
  g_task_set_task_data(task, job, [](gpointer p) { delete static_cast<SaveJob*>(p); });
  g_task_run_in_thread(task, saveInThread);
}

void openDone(GObject*, GAsyncResult* result, gpointer user_data) {
  auto* call = static_cast<PennaloMethodCall*>(user_data);
  g_autoptr(GError) error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error))
    pennalo_method_call_respond_success(call, "null");
  else
    pennalo_method_call_respond_error(call, "launch_failed", error->message);
  pennalo_method_call_unref(call);
}

void openFile(PennaloMethodCall* call, const nlohmann::json& args) {
  auto path = stringField(args, "path");
  // A path containing NUL would be cut short at c_str, so it is refused.
  if (!path || path->empty() || !g_path_is_absolute(path->c_str()) ||
      path->find('\0') != std::string::npos) {
    respondBadArgs(call, "openFile needs the absolute path of a file.");
    return;
  }
  // Directories and missing paths both get not_found.
  if (!g_file_test(path->c_str(), G_FILE_TEST_IS_REGULAR)) {
    pennalo_method_call_respond_error(call, "not_found", "The file does not exist.");
    return;
  }
  g_autoptr(GError) error = nullptr;
  g_autofree gchar* uri = g_filename_to_uri(path->c_str(), nullptr, &error);
  if (uri == nullptr) {
    respondBadArgs(call, error->message);
    return;
  }
  // The call reference is released in openDone, which answers with null on success.
  g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, openDone,
                                          pennalo_method_call_ref(call));
}

void handleCall(PennaloMethodCall* call, gpointer) {
  std::string method = pennalo_method_call_get_method(call);
  auto args = argumentsObject(call);
  // The method is checked before the arguments, so an unknown method is reported as unknown_method
  // even when its arguments are not an object.
  if (method != "saveFile" && method != "openFile") {
    pennalo::plugins::respondUnknownMethod(call);
    return;
  }
  if (!args) {
    respondBadArgs(call, "The arguments must be a JSON object.");
    return;
  }
  if (method == "saveFile")
    saveFile(call, *args);
  else
    openFile(call, *args);
}

}  // namespace

// Registers handleCall without user data or destroy notify; the registrar entry below uses the
// registrar's messenger.
void file_saver_plugin_register_with_messenger(PennaloMessenger* messenger) {
  pennalo_messenger_set_method_handler(messenger, FILE_SAVER_PLUGIN_CHANNEL, handleCall, nullptr,
                                       nullptr);
}

void file_saver_plugin_register_with_registrar(PennaloPluginRegistrar* registrar) {
  file_saver_plugin_register_with_messenger(pennalo_plugin_registrar_get_messenger(registrar));
}
