#include <gmodule.h>
#include <stdio.h>
#include <stdlib.h>

#include "pennalo_engine/pennalo_engine.h"

PennaloPluginRegistrar* pennalo_plugin_registrar_new(const gchar* name,
                                                     PennaloMessenger* messenger);

struct _PennaloView {
  GtkBox parent_instance;
  PennaloProject* project;
  PennaloMessenger* messenger;
  PennaloAppShutdown shutdown;
  gboolean entry_ran;
  gboolean disposed;
};

static void pennalo_view_registry_iface_init(PennaloPluginRegistryInterface* iface);

G_DEFINE_TYPE_WITH_CODE(PennaloView, pennalo_view, GTK_TYPE_BOX,
                        G_IMPLEMENT_INTERFACE(PENNALO_TYPE_PLUGIN_REGISTRY,
                                              pennalo_view_registry_iface_init))

static PennaloPluginRegistrar* get_registrar_for_plugin(PennaloPluginRegistry* registry,
                                                        const gchar* name) {
  PennaloView* self = PENNALO_VIEW(registry);
  return pennalo_plugin_registrar_new(name, self->messenger);
}

static void pennalo_view_registry_iface_init(PennaloPluginRegistryInterface* iface) {
  iface->get_registrar_for_plugin = get_registrar_for_plugin;
}

static void pennalo_view_dispose(GObject* object) {
  PennaloView* self = PENNALO_VIEW(object);
  self->disposed = TRUE;
  /* The app closes its holders while the loop and the widgets still exist. */
  if (self->entry_ran && self->shutdown != NULL) {
    PennaloAppShutdown shutdown = self->shutdown;
    self->shutdown = NULL;
    shutdown();
  }
  g_clear_object(&self->project);
  G_OBJECT_CLASS(pennalo_view_parent_class)->dispose(object);
}

static void pennalo_view_finalize(GObject* object) {
  PennaloView* self = PENNALO_VIEW(object);
  g_clear_object(&self->messenger);
  /* The app library stays loaded: its code may still be referenced by
   * queued callbacks until the process ends. */
  G_OBJECT_CLASS(pennalo_view_parent_class)->finalize(object);
}

/* The view takes the keyboard focus when the window opens, so key events
 * reach the app before it has shown a control. A focusable container would
 * keep that focus for good (GTK moves the focus into the children only of
 * containers that cannot take it themselves), so moving the focus (Tab,
 * Shift+Tab, arrows) always goes on inside the root widget: from the view
 * itself to the root's first control, from a control to the next. */
static gboolean pennalo_view_focus(GtkWidget* widget, GtkDirectionType direction) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* root = children != NULL ? GTK_WIDGET(children->data) : NULL;
  g_list_free(children);
  return root != NULL && gtk_widget_child_focus(root, direction);
}

static void pennalo_view_class_init(PennaloViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = pennalo_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = pennalo_view_finalize;
  GTK_WIDGET_CLASS(klass)->focus = pennalo_view_focus;
}

static void pennalo_view_init(PennaloView* self) {
  gtk_orientable_set_orientation(GTK_ORIENTABLE(self), GTK_ORIENTATION_VERTICAL);
  gtk_widget_set_can_focus(GTK_WIDGET(self), TRUE);
  self->messenger = pennalo_messenger_new();
}

static G_NORETURN void fail_to_load(const gchar* path, const gchar* reason) {
  fprintf(stderr, "Pennalo: the app library %s cannot be loaded: %s\n", path, reason);
  exit(2);
}

static void app_library_loaded(GModule* module, const gchar* error, gpointer data) {
  PennaloView* self = data;
  /* A view destroyed while the library was loading runs nothing. */
  if (self->disposed) {
    g_object_unref(self);
    return;
  }
  const gchar* path = pennalo_project_get_app_library_path(self->project);
  if (module == NULL) fail_to_load(path, error);
  gpointer entry = NULL;
  if (!g_module_symbol(module, "pennalo_app_entry", &entry) || entry == NULL)
    fail_to_load(path, "it has no pennalo_app_entry");
  gpointer shutdown = NULL;
  if (g_module_symbol(module, "pennalo_app_shutdown", &shutdown))
    self->shutdown = (PennaloAppShutdown)shutdown;
  self->entry_ran = TRUE;
  ((PennaloAppEntry)entry)(self);
  g_object_unref(self);
}

PennaloView* pennalo_view_new(PennaloProject* project) {
  g_return_val_if_fail(PENNALO_IS_PROJECT(project), NULL);
  PennaloView* self = PENNALO_VIEW(g_object_new(PENNALO_TYPE_VIEW, NULL));
  self->project = g_object_ref(project);
  /* The view is a focus stop of its own (see pennalo_view_focus): screen
   * readers name it after the app. */
  atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(self)), "Pennalo");

  /* The entry runs from the loop, so after the launcher has registered the
   * plug-ins and shown the window; the view lives until then. */
  pennalo_project_when_app_library_loaded(project, app_library_loaded, g_object_ref(self));
  return self;
}

PennaloProject* pennalo_view_get_project(PennaloView* self) {
  g_return_val_if_fail(PENNALO_IS_VIEW(self), NULL);
  return self->project;
}

PennaloMessenger* pennalo_view_get_messenger(PennaloView* self) {
  g_return_val_if_fail(PENNALO_IS_VIEW(self), NULL);
  return self->messenger;
}

void pennalo_view_set_root_widget(PennaloView* self, GtkWidget* root) {
  g_return_if_fail(PENNALO_IS_VIEW(self));
  GList* children = gtk_container_get_children(GTK_CONTAINER(self));
  for (GList* l = children; l != NULL; l = l->next)
    gtk_container_remove(GTK_CONTAINER(self), GTK_WIDGET(l->data));
  g_list_free(children);
  gtk_box_pack_start(GTK_BOX(self), root, TRUE, TRUE, 0);
  gtk_widget_show_all(root);
}
