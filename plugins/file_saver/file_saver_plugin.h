#ifndef FILE_SAVER_PLUGIN_H_
#define FILE_SAVER_PLUGIN_H_

#include "pennalo_engine/pennalo_engine.h"

G_BEGIN_DECLS

void file_saver_plugin_register_with_registrar(PennaloPluginRegistrar* registrar);

G_END_DECLS

#endif
