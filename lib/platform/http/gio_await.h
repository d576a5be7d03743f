// GIO and libsoup asynchronous operations as awaitable tasks. Each resumes
// its awaiter from the loop; a GError becomes http::TransportError.
#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstddef>

#include "async/task.h"
#include "utils/gobject_ptr.h"

namespace pennalo::http {

// Sends `message` on `session` and yields the reply body stream once the
// headers are in. The request (with its headers) is handed to libsoup before
// the first suspension.
async::Task<GObjectPtr<GInputStream>> sendMessage(SoupSession* session, SoupMessage* message,
                                                  GCancellable* cancellable);

// Reads up to `max` bytes; an empty GBytes means the end of the stream.
async::Task<BytesPtr> readBytes(GInputStream* stream, std::size_t max, GCancellable* cancellable);

// Writes all of `bytes`.
async::Task<void> writeBytes(GOutputStream* stream, GBytes* bytes, GCancellable* cancellable);

}  // namespace pennalo::http
