#include "pennalo_engine/pennalo_engine.h"

struct _PennaloProject {
  GObject parent_instance;
  gchar* app_library_path;
  gchar* assets_path;
  gchar** entrypoint_arguments;
};

G_DEFINE_TYPE(PennaloProject, pennalo_project, G_TYPE_OBJECT)

static void pennalo_project_finalize(GObject* object) {
  PennaloProject* self = PENNALO_PROJECT(object);
  g_free(self->app_library_path);
  g_free(self->assets_path);
  g_strfreev(self->entrypoint_arguments);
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
