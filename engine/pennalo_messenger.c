/*
 * Routes method calls to per-channel handlers on the GLib main loop. invoke_method builds a call
 * holding one reference and queues dispatch_call as an idle source. Dispatch looks up the
 * channel's handler, lets it respond or take extra references, then drops the initial reference.
 * Every answer goes through post_reply, which keeps only the first response and also delivers the
 * reply callback from an idle source, so a caller never sees its callback inside its own call.
 * When the last reference goes without a response, a "no_reply" error is posted, so each call ends
 * in exactly one reply.
 */
#include "pennalo_engine/pennalo_engine.h"

/* destroy releases user_data when the handler is replaced or removed, or when the messenger is
   finalized. */
typedef struct {
  PennaloMethodHandler handler;
  gpointer user_data;
  GDestroyNotify destroy;
} ChannelHandler;

struct _PennaloMessenger {
  GObject parent_instance;
  /* The keys are owned copies of channel names, freed with g_free; the values are freed by
     channel_handler_free. */
  GHashTable* handlers; /* channel name -> ChannelHandler* */
};

G_DEFINE_TYPE(PennaloMessenger, pennalo_messenger, G_TYPE_OBJECT)

static void channel_handler_free(gpointer data) {
  ChannelHandler* h = data;
  if (h->destroy != NULL) h->destroy(h->user_data);
  g_free(h);
}

static void pennalo_messenger_finalize(GObject* object) {
  g_hash_table_unref(PENNALO_MESSENGER(object)->handlers);
  G_OBJECT_CLASS(pennalo_messenger_parent_class)->finalize(object);
}

static void pennalo_messenger_class_init(PennaloMessengerClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = pennalo_messenger_finalize;
}

static void pennalo_messenger_init(PennaloMessenger* self) {
  self->handlers = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, channel_handler_free);
}

PennaloMessenger* pennalo_messenger_new(void) {
  return PENNALO_MESSENGER(g_object_new(PENNALO_TYPE_MESSENGER, NULL));
}

void pennalo_messenger_set_method_handler(PennaloMessenger* self, const gchar* channel,
                                          PennaloMethodHandler handler, gpointer user_data,
                                          GDestroyNotify destroy) {
  g_return_if_fail(PENNALO_IS_MESSENGER(self));
  g_return_if_fail(channel != NULL);
  if (handler == NULL) {
    g_hash_table_remove(self->handlers, channel);
    return;
  }
  ChannelHandler* h = g_new0(ChannelHandler, 1);
  h->handler = handler;
  h->user_data = user_data;
  h->destroy = destroy;
  /* g_hash_table_replace also swaps in the new key copy, and the old entry's destroy notify runs. */
  g_hash_table_replace(self->handlers, g_strdup(channel), h);
}

/* ---- method calls ------------------------------------------------------- */

struct _PennaloMethodCall {
  gint ref_count;
  gchar* channel;
  gchar* method;
  gchar* args;
  /* Set by the first post_reply; later responses and the no_reply fallback then do nothing. */
  gboolean responded;
  PennaloReplyCallback callback;
  gpointer user_data;
};

typedef struct {
  gboolean success;
  gchar* result_json;
  gchar* error_code;
  gchar* error_message;
  PennaloReplyCallback callback;
  gpointer user_data;
} Reply;

/* Runs once per posted reply; with a NULL callback it only frees the reply. */
static gboolean deliver_reply(gpointer data) {
  Reply* r = data;
  if (r->callback != NULL)
    r->callback(r->success, r->result_json, r->error_code, r->error_message, r->user_data);
  g_free(r->result_json);
  g_free(r->error_code);
  g_free(r->error_message);
  g_free(r);
  return G_SOURCE_REMOVE;
}

static void post_reply(PennaloMethodCall* call, gboolean success, const gchar* result_json,
                       const gchar* code, const gchar* message) {
  if (call->responded) return;
  call->responded = TRUE;
  Reply* r = g_new0(Reply, 1);
  r->success = success;
  /* On success a NULL result becomes "null" and the error fields stay NULL. On failure the code
     defaults to "error" and the message to an empty string. */
  r->result_json = g_strdup(success ? (result_json != NULL ? result_json : "null") : NULL);
  r->error_code = g_strdup(success ? NULL : (code != NULL ? code : "error"));
  r->error_message = g_strdup(success ? NULL : (message != NULL ? message : ""));
  r->callback = call->callback;
  r->user_data = call->user_data;
  g_idle_add(deliver_reply, r);
}

const gchar* pennalo_method_call_get_method(PennaloMethodCall* call) { return call->method; }
const gchar* pennalo_method_call_get_args(PennaloMethodCall* call) { return call->args; }

PennaloMethodCall* pennalo_method_call_ref(PennaloMethodCall* call) {
  g_atomic_int_inc(&call->ref_count);
  return call;
}

void pennalo_method_call_unref(PennaloMethodCall* call) {
  if (!g_atomic_int_dec_and_test(&call->ref_count)) return;
  /* post_reply does nothing if the call was already answered, so this error reaches only callers
     whose handler never responded. */
  post_reply(call, FALSE, NULL, "no_reply", "The plug-in did not answer the call.");
  g_free(call->channel);
  g_free(call->method);
  g_free(call->args);
  g_free(call);
}

void pennalo_method_call_respond_success(PennaloMethodCall* call, const gchar* result_json) {
  post_reply(call, TRUE, result_json, NULL, NULL);
}

void pennalo_method_call_respond_error(PennaloMethodCall* call, const gchar* code,
                                       const gchar* message) {
  post_reply(call, FALSE, NULL, code, message);
}

typedef struct {
  PennaloMessenger* messenger;
  PennaloMethodCall* call;
} Dispatch;

/* Handlers run from the loop, never inside invoke_method itself. */
static gboolean dispatch_call(gpointer data) {
  Dispatch* d = data;
  /* The handler is looked up at dispatch time, so one installed after invoke_method but before the
     loop runs still receives the call. */
  ChannelHandler* h = g_hash_table_lookup(d->messenger->handlers, d->call->channel);
  if (h == NULL) {
    g_autofree gchar* message =
        g_strdup_printf("No plug-in handles the channel \"%s\".", d->call->channel);
    pennalo_method_call_respond_error(d->call, "no_handler", message);
  } else {
    h->handler(d->call, h->user_data);
  }
  /* Drops the reference from invoke_method. A handler that answers later must take its own
     reference first; otherwise this unref posts no_reply. */
  pennalo_method_call_unref(d->call);
  g_object_unref(d->messenger);
  g_free(d);
  return G_SOURCE_REMOVE;
}

void pennalo_messenger_invoke_method(PennaloMessenger* self, const gchar* channel,
                                     const gchar* method, const gchar* args_json,
                                     PennaloReplyCallback callback, gpointer user_data) {
  g_return_if_fail(PENNALO_IS_MESSENGER(self));
  PennaloMethodCall* call = g_new0(PennaloMethodCall, 1);
  call->ref_count = 1;
  call->channel = g_strdup(channel != NULL ? channel : "");
  call->method = g_strdup(method != NULL ? method : "");
  call->args = g_strdup(args_json != NULL ? args_json : "null");
  call->callback = callback;
  call->user_data = user_data;
  Dispatch* d = g_new0(Dispatch, 1);
  /* The extra reference keeps the messenger alive until dispatch, even if the caller drops its own
     reference meanwhile. */
  d->messenger = g_object_ref(self);
  d->call = call;
  g_idle_add(dispatch_call, d);
}
