#include "crash_reporting/crash_reporting_plugin.h"

void crash_reporting_plugin_register_with_registrar(PennaloPluginRegistrar* registrar) {
  (void)registrar;
}
