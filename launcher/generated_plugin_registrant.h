#ifndef GENERATED_PLUGIN_REGISTRANT_
#define GENERATED_PLUGIN_REGISTRANT_

#include "pennalo_engine/pennalo_engine.h"

/* Registers the native plug-ins with the engine view's registry. */
void register_plugins(PennaloPluginRegistry* registry);

#endif /* GENERATED_PLUGIN_REGISTRANT_ */
