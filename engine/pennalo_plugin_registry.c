/*
 * Defines a GObject interface whose one method returns a registrar for a named plug-in, and the
 * registrar type that carries that name and a messenger. The public call only forwards to the
 * implementing type's get_registrar_for_plugin slot. A registrar is filled in right after
 * construction by pennalo_plugin_registrar_new and releases both fields in finalize.
 */
#include "pennalo_engine/pennalo_engine.h"

G_DEFINE_INTERFACE(PennaloPluginRegistry, pennalo_plugin_registry, G_TYPE_OBJECT)

static void pennalo_plugin_registry_default_init(PennaloPluginRegistryInterface* iface) {
  (void)iface;
}

PennaloPluginRegistrar* pennalo_plugin_registry_get_registrar_for_plugin(
    PennaloPluginRegistry* registry, const gchar* name) {
  g_return_val_if_fail(PENNALO_IS_PLUGIN_REGISTRY(registry), NULL);
  /* Ownership of the returned registrar is set by the implementation; the generated registrant
     releases each one with g_autoptr. */
  return PENNALO_PLUGIN_REGISTRY_GET_IFACE(registry)->get_registrar_for_plugin(registry, name);
}

struct _PennaloPluginRegistrar {
  GObject parent_instance;
  gchar* name;
  PennaloMessenger* messenger;
};

G_DEFINE_TYPE(PennaloPluginRegistrar, pennalo_plugin_registrar, G_TYPE_OBJECT)

static void pennalo_plugin_registrar_finalize(GObject* object) {
  PennaloPluginRegistrar* self = PENNALO_PLUGIN_REGISTRAR(object);
  g_free(self->name);
  g_clear_object(&self->messenger);
  G_OBJECT_CLASS(pennalo_plugin_registrar_parent_class)->finalize(object);
}

static void pennalo_plugin_registrar_class_init(PennaloPluginRegistrarClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = pennalo_plugin_registrar_finalize;
}

static void pennalo_plugin_registrar_init(PennaloPluginRegistrar* self) { (void)self; }

/* Internal: used by the view. */
PennaloPluginRegistrar* pennalo_plugin_registrar_new(const gchar* name,
                                                     PennaloMessenger* messenger) {
  PennaloPluginRegistrar* self =
      PENNALO_PLUGIN_REGISTRAR(g_object_new(PENNALO_TYPE_PLUGIN_REGISTRAR, NULL));
  self->name = g_strdup(name);
  /* The registrar keeps its own reference, dropped in finalize, so the messenger outlives the
     caller's reference. */
  self->messenger = g_object_ref(messenger);
  return self;
}

/* Borrowed pointer, valid only while the registrar lives. */
const gchar* pennalo_plugin_registrar_get_name(PennaloPluginRegistrar* self) {
  g_return_val_if_fail(PENNALO_IS_PLUGIN_REGISTRAR(self), NULL);
  return self->name;
}

PennaloMessenger* pennalo_plugin_registrar_get_messenger(PennaloPluginRegistrar* self) {
  g_return_val_if_fail(PENNALO_IS_PLUGIN_REGISTRAR(self), NULL);
  return self->messenger;
}
