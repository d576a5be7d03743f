/* The native side of opening a URL in the desktop's default handler.
 *
 * Channel "pennalo/url_launcher" (JSON arguments and results):
 *
 *   launch {"url": str} -> true
 *     Only the schemes http and https (with a host) and mailto are opened,
 *     through GIO's default handler for the scheme; the URL is handed to
 *     that application as one argument, never through a shell.
 *     Errors: "bad_args" (no url string), "invalid_url" (not a URL, or it
 *     holds spaces or control characters), "unsupported_scheme" (any other
 *     scheme, e.g. file, javascript, ftp), "launch_failed" (no handler, or it
 *     could not be started).
 */
#ifndef URL_LAUNCHER_PLUGIN_H_
#define URL_LAUNCHER_PLUGIN_H_

#include "pennalo_engine/pennalo_engine.h"

G_BEGIN_DECLS

#define URL_LAUNCHER_PLUGIN_CHANNEL "pennalo/url_launcher"

/* Registration entry, called by the launcher with the registrar named
 * "UrlLauncherPlugin": installs the channel handler on its messenger. */
void url_launcher_plugin_register_with_registrar(PennaloPluginRegistrar* registrar);

/* The same installation on a given messenger (used where no engine view
 * exists, e.g. in tests). */
void url_launcher_plugin_register_with_messenger(PennaloMessenger* messenger);

G_END_DECLS

#endif
