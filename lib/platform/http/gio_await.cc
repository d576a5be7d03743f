/*
 * Wraps three callback-style GIO and libsoup calls as coroutines. Each one allocates an Operation
 * on the heap, passes it to GIO as the callback's user data and awaits the completer. The callback
 * takes ownership back with unique_ptr, so the Operation and the references it holds are freed
 * exactly when the operation finishes, whether or not anyone still awaits the task.
 */
#include "platform/http/gio_await.h"

#include <memory>

#include "async/completer.h"
#include "platform/http/http_errors.h"

namespace pennalo::http {
namespace {

// What a callback needs: the completer and references that keep the objects
// of the operation alive until it has finished.
template <class T>
struct Operation {
  async::Completer<T> completer;
  // A reference to the session or stream, so it outlives the pending operation even if the caller
  // drops its own.
  GObjectPtr<GObject> keepAlive;
  // Only writeBytes sets this. It pins the buffer whose data pointer GIO reads until the write
  // completes.
  GBytes* bytes = nullptr;
  ~Operation() {
    if (bytes != nullptr) g_bytes_unref(bytes);
  }
  // Wraps the GError first and then frees it; fromGError copies the domain, the code and the text.
  void fail(GError* error) {
    completer.completeError(std::make_exception_ptr(TransportError::fromGError(error)));
    g_error_free(error);
  }
};

}  // namespace

async::Task<GObjectPtr<GInputStream>> sendMessage(SoupSession* session, SoupMessage* message,
                                                  GCancellable* cancellable) {
  using Op = Operation<GObjectPtr<GInputStream>>;
  auto* op = new Op{{}, GObjectPtr<GObject>::share(G_OBJECT(session))};
  // Copied out before op is handed to GIO; from then on only the callback touches op, since it
  // deletes it.
  auto completer = op->completer;
  soup_session_send_async(
      session, message, G_PRIORITY_DEFAULT, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Op> op(static_cast<Op*>(data));
        GError* error = nullptr;
        GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
        if (stream == nullptr)
          op->fail(error);
        else
          op->completer.complete(GObjectPtr<GInputStream>::adopt(stream));
      },
      op);
  co_return co_await completer.wait();
}

async::Task<BytesPtr> readBytes(GInputStream* stream, std::size_t max, GCancellable* cancellable) {
  using Op = Operation<BytesPtr>;
  auto* op = new Op{{}, GObjectPtr<GObject>::share(G_OBJECT(stream))};
  auto completer = op->completer;
  g_input_stream_read_bytes_async(
      stream, max, G_PRIORITY_DEFAULT, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Op> op(static_cast<Op*>(data));
        GError* error = nullptr;
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
        if (bytes == nullptr)
          op->fail(error);
        else
          op->completer.complete(BytesPtr(bytes));
      },
      op);
  co_return co_await completer.wait();
}

async::Task<void> writeBytes(GOutputStream* stream, GBytes* bytes, GCancellable* cancellable) {
  using Op = Operation<void>;
  // g_bytes_ref keeps `bytes` alive for the whole write; the Operation's destructor drops that
  // reference.
  auto* op = new Op{{}, GObjectPtr<GObject>::share(G_OBJECT(stream)), g_bytes_ref(bytes)};
  auto completer = op->completer;
  gsize size = 0;
  const void* data = g_bytes_get_data(bytes, &size);
  g_output_stream_write_all_async(
      stream, data, size, G_PRIORITY_DEFAULT, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Op> op(static_cast<Op*>(data));
        GError* error = nullptr;
        if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error))
          op->fail(error);
        else
          op->completer.complete();
      },
      op);
  co_await completer.wait();
}

}  // namespace pennalo::http
