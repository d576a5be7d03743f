#ifndef CRASH_REPORTING_PLUGIN_H_
#define CRASH_REPORTING_PLUGIN_H_

#include "pennalo_engine/pennalo_engine.h"

G_BEGIN_DECLS

void crash_reporting_plugin_register_with_registrar(PennaloPluginRegistrar* registrar);

G_END_DECLS

#endif
