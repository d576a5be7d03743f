#include "url_launcher/url_launcher_plugin.h"

void url_launcher_plugin_register_with_registrar(PennaloPluginRegistrar* registrar) {
  (void)registrar;
}
