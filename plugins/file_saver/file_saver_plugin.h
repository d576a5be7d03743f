/* The native side of file saving: writes bytes as a file directly in the
 * user's downloads directory, and opens a file with the desktop's default
 * application.
 *
 * Channel "pennalo/file_saver" (JSON arguments and results):
 *
 *   saveFile {"name": str, "ext": str, "mimeType": str, "bytes": base64 str}
 *     -> the full path of the saved file (a JSON string).
 *     The file is "<name>.<ext>" (just "<name>" when ext is empty) directly in
 *     the downloads directory: the XDG downloads directory, or ~/Downloads
 *     when none is configured; created when missing. The name is always used
 *     as one plain file name: every '/' and every control character (NUL
 *     included) becomes '_', leading dots of ext are dropped, a name that is
 *     then empty, "." or ".." becomes "Download", and the whole name is cut
 *     to 255 bytes at a UTF-8 character boundary. An existing file of that
 *     name is replaced atomically (temporary file in the same directory,
 *     then rename); an existing symbolic link is replaced, never followed.
 *     The MIME type is accepted for the app's sake; on Linux the extension
 *     decides how the desktop treats the file.
 *     Errors: "bad_args" (missing field, wrong type, invalid Base64),
 *     "io_error" (directory cannot be created, write or rename failed).
 *     The writing runs on a worker thread; the reply comes on the main loop.
 *
 *   openFile {"path": absolute path of an existing file} -> null
 *     Opens the file with the default application for its type through GIO
 *     (the file's URI is handed to the application as one argument; no
 *     shell is involved). Errors: "bad_args", "not_found", "launch_failed".
 */
#ifndef FILE_SAVER_PLUGIN_H_
#define FILE_SAVER_PLUGIN_H_

#include "pennalo_engine/pennalo_engine.h"

G_BEGIN_DECLS

#define FILE_SAVER_PLUGIN_CHANNEL "pennalo/file_saver"

/* Registration entry, called by the launcher with the registrar named
 * "FileSaverPlugin": installs the channel handler on the registrar's
 * messenger. */
void file_saver_plugin_register_with_registrar(PennaloPluginRegistrar* registrar);

/* The same installation on a given messenger (what the registrar entry does;
 * used where no engine view exists, e.g. in tests). */
void file_saver_plugin_register_with_messenger(PennaloMessenger* messenger);

G_END_DECLS

#endif
