#ifndef URL_LAUNCHER_PLUGIN_H_
#define URL_LAUNCHER_PLUGIN_H_

#include "pennalo_engine/pennalo_engine.h"

G_BEGIN_DECLS

void url_launcher_plugin_register_with_registrar(PennaloPluginRegistrar* registrar);

G_END_DECLS

#endif
