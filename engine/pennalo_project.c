#include <gmodule.h>

#include "pennalo_engine/pennalo_engine.h"

/* One wait for the app library (pennalo_project_when_app_library_loaded). */
typedef struct {
  PennaloAppLibraryReady ready;
  gpointer user_data;
} LoadWaiter;

/* What the loading thread hands back. */
typedef struct {
  GModule* module;
  gchar* error;
} LoadResult;

struct _PennaloProject {
  GObject parent_instance;
  gchar* app_library_path;
  gchar* assets_path;
  gchar** entrypoint_arguments;
  /* The app library: loading on `loader`, then `load_finished` with either
   * `app_module` or `load_error`. Touched on the main loop's thread only. */
  GThread* loader;
  gboolean load_finished;
  GModule* app_module;
  gchar* load_error;
  GList* load_waiters; /* LoadWaiter*, in the order they came */
};

G_DEFINE_TYPE(PennaloProject, pennalo_project, G_TYPE_OBJECT)

static void pennalo_project_finalize(GObject* object) {
  PennaloProject* self = PENNALO_PROJECT(object);
  g_free(self->app_library_path);
  g_free(self->assets_path);
  g_strfreev(self->entrypoint_arguments);
  /* The loading thread holds a reference until it is done, so it is done;
   * the module stays loaded (its code may be referenced until the end). */
  g_free(self->load_error);
  g_list_free_full(self->load_waiters, g_free);
  G_OBJECT_CLASS(pennalo_project_parent_class)->finalize(object);
}

static void pennalo_project_class_init(PennaloProjectClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = pennalo_project_finalize;
}

/* The directory of the running executable, from /proc (the app is
 * relocatable: everything is found relative to the executable). */
static gchar* executable_dir(void) {
  g_autofree gchar* exe = g_file_read_link("/proc/self/exe", NULL);
  if (exe == NULL) return g_get_current_dir();
  return g_path_get_dirname(exe);
}

/* Two layouts, told apart by the bundle's lib/ folder beside the launcher:
 *  - the build tree's bundle: <dir>/lib/libpennalo_app.so, <dir>/data/assets;
 *  - an installed prefix, where the launcher lives in the app's private
 *    library folder (<prefix>/lib/pennalo, reached through the symbolic link
 *    <prefix>/bin/pennalo) beside the libraries, and the assets in
 *    <prefix>/share/pennalo/assets (PENNALO_INSTALLED_ASSETS, relative to
 *    that folder, set by the build). */
static void pennalo_project_init(PennaloProject* self) {
  g_autofree gchar* dir = executable_dir();
  g_autofree gchar* bundle_lib = g_build_filename(dir, "lib", NULL);
  if (g_file_test(bundle_lib, G_FILE_TEST_IS_DIR)) {
    self->app_library_path = g_build_filename(bundle_lib, "libpennalo_app.so", NULL);
    self->assets_path = g_build_filename(dir, "data", "assets", NULL);
  } else {
    self->app_library_path = g_build_filename(dir, "libpennalo_app.so", NULL);
    g_autofree gchar* assets = g_build_filename(dir, PENNALO_INSTALLED_ASSETS, NULL);
    /* Without the "..": the path is shown in messages and handed on. */
    g_autoptr(GFile) file = g_file_new_for_path(assets);
    self->assets_path = g_file_get_path(file);
  }
  self->entrypoint_arguments = NULL;
}

PennaloProject* pennalo_project_new(void) {
  return PENNALO_PROJECT(g_object_new(PENNALO_TYPE_PROJECT, NULL));
}

const gchar* pennalo_project_get_app_library_path(PennaloProject* self) {
  g_return_val_if_fail(PENNALO_IS_PROJECT(self), NULL);
  return self->app_library_path;
}

const gchar* pennalo_project_get_assets_path(PennaloProject* self) {
  g_return_val_if_fail(PENNALO_IS_PROJECT(self), NULL);
  return self->assets_path;
}

void pennalo_project_set_app_library_path(PennaloProject* self, const gchar* path) {
  g_return_if_fail(PENNALO_IS_PROJECT(self));
  g_free(self->app_library_path);
  self->app_library_path = g_strdup(path);
}

void pennalo_project_set_assets_path(PennaloProject* self, const gchar* path) {
  g_return_if_fail(PENNALO_IS_PROJECT(self));
  g_free(self->assets_path);
  self->assets_path = g_strdup(path);
}

void pennalo_project_set_entrypoint_arguments(PennaloProject* self, char** arguments) {
  g_return_if_fail(PENNALO_IS_PROJECT(self));
  g_strfreev(self->entrypoint_arguments);
  self->entrypoint_arguments = g_strdupv(arguments);
}

gchar** pennalo_project_get_entrypoint_arguments(PennaloProject* self) {
  g_return_val_if_fail(PENNALO_IS_PROJECT(self), NULL);
  return self->entrypoint_arguments;
}

/* ---- loading the app library -------------------------------------------- */

typedef struct {
  PennaloProject* project; /* a reference, released on the main loop */
  gchar* path;
  gchar* assets_path;
} LoadJob;

static gboolean load_finished(gpointer data);

/* Runs on the loading thread: opens the library, its dependencies and their
 * constructors, binding every symbol now (here, not later on the main
 * thread), and runs the library's optional preload; then tells the main
 * loop. g_module_error is per thread, so the reason is taken here. */
static gpointer load_on_thread(gpointer data) {
  LoadJob* job = data;
  LoadResult* result = g_new0(LoadResult, 1);
  if (!g_file_test(job->path, G_FILE_TEST_EXISTS)) {
    result->error = g_strdup("no such file");
  } else {
    result->module = g_module_open(job->path, G_MODULE_BIND_LOCAL);
    if (result->module == NULL) result->error = g_strdup(g_module_error());
  }
  gpointer preload = NULL;
  if (result->module != NULL && g_module_symbol(result->module, "pennalo_app_preload", &preload) &&
      preload != NULL)
    ((PennaloAppPreload)preload)(job->assets_path);
  g_free(job->path);
  g_free(job->assets_path);
  g_idle_add_full(G_PRIORITY_DEFAULT, load_finished, job->project, g_object_unref);
  g_free(job);
  return result;
}

static void finish_waiters(PennaloProject* self) {
  GList* waiters = self->load_waiters;
  self->load_waiters = NULL;
  for (GList* l = waiters; l != NULL; l = l->next) {
    LoadWaiter* waiter = l->data;
    waiter->ready(self->app_module, self->load_error, waiter->user_data);
  }
  g_list_free_full(waiters, g_free);
}

/* Back on the main loop: the thread is at its end. */
static gboolean load_finished(gpointer data) {
  PennaloProject* self = data;
  LoadResult* result = g_thread_join(self->loader);
  self->loader = NULL;
  self->load_finished = TRUE;
  self->app_module = result->module;
  self->load_error = result->error;
  g_free(result);
  finish_waiters(self);
  return G_SOURCE_REMOVE;
}

void pennalo_project_start_loading_app_library(PennaloProject* self) {
  g_return_if_fail(PENNALO_IS_PROJECT(self));
  if (self->loader != NULL || self->load_finished) return;
  LoadJob* job = g_new0(LoadJob, 1);
  job->project = g_object_ref(self);
  job->path = g_strdup(self->app_library_path);
  job->assets_path = g_strdup(self->assets_path);
  self->loader = g_thread_new("pennalo-load", load_on_thread, job);
}

/* Delivers to the waiters of a library that had finished loading before. */
static gboolean deliver_later(gpointer data) {
  PennaloProject* self = data;
  if (self->load_finished) finish_waiters(self);
  return G_SOURCE_REMOVE;
}

void pennalo_project_when_app_library_loaded(PennaloProject* self, PennaloAppLibraryReady ready,
                                             gpointer user_data) {
  g_return_if_fail(PENNALO_IS_PROJECT(self));
  g_return_if_fail(ready != NULL);
  LoadWaiter* waiter = g_new0(LoadWaiter, 1);
  waiter->ready = ready;
  waiter->user_data = user_data;
  self->load_waiters = g_list_append(self->load_waiters, waiter);
  if (self->load_finished)
    g_idle_add_full(G_PRIORITY_DEFAULT, deliver_later, g_object_ref(self), g_object_unref);
  else
    pennalo_project_start_loading_app_library(self);
}
