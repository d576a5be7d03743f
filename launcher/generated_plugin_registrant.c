/*
 * Registers three native plug-ins in a fixed order, each with its own registrar obtained from the
 * registry under that plug-in's name; g_autoptr releases each registrar when register_plugins
 * returns.
 */
#include "generated_plugin_registrant.h"

#include "crash_reporting/crash_reporting_plugin.h"
#include "file_saver/file_saver_plugin.h"
#include "url_launcher/url_launcher_plugin.h"

void register_plugins(PennaloPluginRegistry* registry) {
  /* With the view as registry, each registrar holds a reference to the view's single messenger. */
  g_autoptr(PennaloPluginRegistrar) file_saver_registrar =
      pennalo_plugin_registry_get_registrar_for_plugin(registry, "FileSaverPlugin");
  file_saver_plugin_register_with_registrar(file_saver_registrar);
  g_autoptr(PennaloPluginRegistrar) crash_reporting_registrar =
      pennalo_plugin_registry_get_registrar_for_plugin(registry, "CrashReportingPlugin");
  crash_reporting_plugin_register_with_registrar(crash_reporting_registrar);
  g_autoptr(PennaloPluginRegistrar) url_launcher_registrar =
      pennalo_plugin_registry_get_registrar_for_plugin(registry, "UrlLauncherPlugin");
  url_launcher_plugin_register_with_registrar(url_launcher_registrar);
}
