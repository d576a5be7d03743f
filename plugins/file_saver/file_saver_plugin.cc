#include "file_saver/file_saver_plugin.h"

void file_saver_plugin_register_with_registrar(PennaloPluginRegistrar* registrar) {
  (void)registrar;
}
