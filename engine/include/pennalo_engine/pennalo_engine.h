/* The Pennalo engine: how the native launcher hosts the app library.
 *
 *  - PennaloProject describes where the app library and its assets are
 *    (defaults: lib/libpennalo_app.so and data/assets beside the executable)
 *    and which entry-point arguments the app receives.
 *  - PennaloView is the GTK widget that loads the app library, runs its entry
 *    (`pennalo_app_entry`) and shows the root view the app hands back. It is
 *    also the plug-in registry (PennaloPluginRegistry).
 *  - PennaloPluginRegistrar is what a native plug-in registers itself with;
 *    it gives the plug-in the view's PennaloMessenger.
 *  - PennaloMessenger carries method calls on named channels between the app
 *    and the plug-ins. Arguments and results are JSON texts. Replies are
 *    always delivered asynchronously on the main loop; a missing handler, a
 *    handler that drops a call without answering, or a failing handler all
 *    end as error replies, never as a crash.
 *
 * All functions must be called on the main loop's thread.
 */
#ifndef PENNALO_ENGINE_H_
#define PENNALO_ENGINE_H_

#include <gmodule.h>
#include <gtk/gtk.h>

G_BEGIN_DECLS

/* ---- project ---------------------------------------------------------- */

#define PENNALO_TYPE_PROJECT (pennalo_project_get_type())
G_DECLARE_FINAL_TYPE(PennaloProject, pennalo_project, PENNALO, PROJECT, GObject)

PennaloProject* pennalo_project_new(void);
const gchar* pennalo_project_get_app_library_path(PennaloProject* project);
const gchar* pennalo_project_get_assets_path(PennaloProject* project);
/* Overrides the default locations (tests); before the app library loads. */
void pennalo_project_set_app_library_path(PennaloProject* project, const gchar* path);
void pennalo_project_set_assets_path(PennaloProject* project, const gchar* path);
/* The project copies the vector; NULL means "none". */
void pennalo_project_set_entrypoint_arguments(PennaloProject* project, char** arguments);
gchar** pennalo_project_get_entrypoint_arguments(PennaloProject* project);

/* Starts loading the app library on a thread of its own: mapping and
 * relocating it and its dependencies and running their constructors then
 * overlaps the launcher's start-up instead of delaying the window. Only the
 * first call starts anything; the library is loaded once per project and
 * stays loaded. */
void pennalo_project_start_loading_app_library(PennaloProject* project);

/* `module` is the loaded app library, or NULL with `error` the reason. */
typedef void (*PennaloAppLibraryReady)(GModule* module, const gchar* error, gpointer user_data);
/* Calls `ready` on the main loop once the app library has been loaded or
 * has failed to load (starting the loading if nobody did), always from the
 * loop, never inside this call. */
void pennalo_project_when_app_library_loaded(PennaloProject* project, PennaloAppLibraryReady ready,
                                             gpointer user_data);

/* ---- messenger and method calls --------------------------------------- */

#define PENNALO_TYPE_MESSENGER (pennalo_messenger_get_type())
G_DECLARE_FINAL_TYPE(PennaloMessenger, pennalo_messenger, PENNALO, MESSENGER, GObject)

typedef struct _PennaloMethodCall PennaloMethodCall;

typedef void (*PennaloMethodHandler)(PennaloMethodCall* call, gpointer user_data);

/* The reply of one call: on success `result_json` is set (possibly "null");
 * on failure `error_code` and `error_message` are set. */
typedef void (*PennaloReplyCallback)(gboolean success, const gchar* result_json,
                                     const gchar* error_code, const gchar* error_message,
                                     gpointer user_data);

PennaloMessenger* pennalo_messenger_new(void);

/* Installs (or with handler NULL removes) the handler of a channel. */
void pennalo_messenger_set_method_handler(PennaloMessenger* messenger, const gchar* channel,
                                          PennaloMethodHandler handler, gpointer user_data,
                                          GDestroyNotify destroy);

/* Sends a call; `callback` runs later on the main loop exactly once. */
void pennalo_messenger_invoke_method(PennaloMessenger* messenger, const gchar* channel,
                                     const gchar* method, const gchar* args_json,
                                     PennaloReplyCallback callback, gpointer user_data);

const gchar* pennalo_method_call_get_method(PennaloMethodCall* call);
const gchar* pennalo_method_call_get_args(PennaloMethodCall* call);
PennaloMethodCall* pennalo_method_call_ref(PennaloMethodCall* call);
/* Dropping the last reference without a response sends an error reply. */
void pennalo_method_call_unref(PennaloMethodCall* call);
/* The first response counts; later ones are ignored. */
void pennalo_method_call_respond_success(PennaloMethodCall* call, const gchar* result_json);
void pennalo_method_call_respond_error(PennaloMethodCall* call, const gchar* code,
                                       const gchar* message);

/* ---- plug-in registry --------------------------------------------------- */

#define PENNALO_TYPE_PLUGIN_REGISTRAR (pennalo_plugin_registrar_get_type())
G_DECLARE_FINAL_TYPE(PennaloPluginRegistrar, pennalo_plugin_registrar, PENNALO, PLUGIN_REGISTRAR,
                     GObject)

const gchar* pennalo_plugin_registrar_get_name(PennaloPluginRegistrar* registrar);
PennaloMessenger* pennalo_plugin_registrar_get_messenger(PennaloPluginRegistrar* registrar);

#define PENNALO_TYPE_PLUGIN_REGISTRY (pennalo_plugin_registry_get_type())
G_DECLARE_INTERFACE(PennaloPluginRegistry, pennalo_plugin_registry, PENNALO, PLUGIN_REGISTRY,
                    GObject)

struct _PennaloPluginRegistryInterface {
  GTypeInterface g_iface;
  PennaloPluginRegistrar* (*get_registrar_for_plugin)(PennaloPluginRegistry* registry,
                                                      const gchar* name);
};

/* Returns a new reference; the caller releases it with g_object_unref. */
PennaloPluginRegistrar* pennalo_plugin_registry_get_registrar_for_plugin(
    PennaloPluginRegistry* registry, const gchar* name);

/* ---- view ----------------------------------------------------------------- */

#define PENNALO_TYPE_VIEW (pennalo_view_get_type())
G_DECLARE_FINAL_TYPE(PennaloView, pennalo_view, PENNALO, VIEW, GtkBox)

/* Creates the view; the app's entry runs on the main loop once the project's
 * app library is loaded (the loading starts here if the launcher has not
 * started it earlier), never before the launcher's current main-loop
 * callback (which registers the plug-ins) has returned. A library that
 * cannot be loaded, or that lacks the entry, is reported on standard error
 * and ends the process with status 2. */
PennaloView* pennalo_view_new(PennaloProject* project);

PennaloProject* pennalo_view_get_project(PennaloView* view);
PennaloMessenger* pennalo_view_get_messenger(PennaloView* view);
/* Called by the app: shows `root` as the view's only child. */
void pennalo_view_set_root_widget(PennaloView* view, GtkWidget* root);

/* The signature of the app library's entry, `pennalo_app_entry`, and of its
 * optional `pennalo_app_shutdown`, run when the view is destroyed. */
typedef void (*PennaloAppEntry)(PennaloView* view);
typedef void (*PennaloAppShutdown)(void);
/* The app library's optional `pennalo_app_preload`: runs once on the
 * loading thread right after the library is loaded, while the main loop
 * brings the window up, and before the entry; it gets the project's assets
 * path. It may do only what is safe off the main thread (no GTK, nothing
 * the main loop uses meanwhile). */
typedef void (*PennaloAppPreload)(const gchar* assets_path);

G_END_DECLS

#endif /* PENNALO_ENGINE_H_ */
