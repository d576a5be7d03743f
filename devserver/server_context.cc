/*
 * Hooks a line on standard error onto a libsoup server's request-finished signal, giving the
 * server's name, the method, the path and the status of each request.
 */
#include "server_context.h"

#include <libsoup/soup.h>

#include <cstdio>

namespace pennalo::devserver {
namespace {

struct LogTarget {
  const ServerContext* context;
  const char* name;
};

void onRequestFinished(SoupServer*, SoupServerMessage* msg, gpointer data) {
  auto* target = static_cast<LogTarget*>(data);
  if (target->context->quiet) return;
  GUri* uri = soup_server_message_get_uri(msg);
  std::fprintf(stderr, "%s %s %s %u\n", target->name, soup_server_message_get_method(msg),
               uri ? g_uri_get_path(uri) : "?", soup_server_message_get_status(msg));
}

}  // namespace

void connectRequestLog(SoupServer* server, const ServerContext& context, const char* name) {
  // The LogTarget is freed by the destroy notify when the handler goes away. Context and name are
  // only pointed to, so both must outlive the server.
  g_signal_connect_data(
      server, "request-finished", G_CALLBACK(onRequestFinished), new LogTarget{&context, name},
      [](gpointer data, GClosure*) { delete static_cast<LogTarget*>(data); }, GConnectFlags(0));
}

}  // namespace pennalo::devserver
