/* The native side of crash reporting: at registration the plug-in installs
 * handlers for the fatal signals SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL.
 * On such a signal the handler writes a crash record with a backtrace into
 * the crash outbox (format: crash_record_format.h), restores the default
 * action and raises the signal again, so the process ends as it would have.
 * The app's crash-reporting client sends the record at the next start.
 *
 * The handler is async-signal-safe: everything it needs (the outbox path, an
 * alternate signal stack, the unwinder) is prepared at installation; while
 * handling it only uses open/write/rename/close, backtrace and
 * backtrace_symbols_fd. It runs on an alternate signal stack, so a stack
 * overflow of the thread that installed it is recorded too.
 *
 * Channel "pennalo/crash_reporting" (JSON):
 *   outbox {} -> {"directory": str, "installed": bool}
 *     Where the handler writes its records, and whether it is installed.
 */
#ifndef CRASH_REPORTING_PLUGIN_H_
#define CRASH_REPORTING_PLUGIN_H_

#include "pennalo_engine/pennalo_engine.h"

G_BEGIN_DECLS

#define CRASH_REPORTING_PLUGIN_CHANNEL "pennalo/crash_reporting"

/* Registration entry, called by the launcher with the registrar named
 * "CrashReportingPlugin": installs the signal handlers writing into
 * $XDG_CACHE_HOME/pennalo/crash/ and the channel handler. */
void crash_reporting_plugin_register_with_registrar(PennaloPluginRegistrar* registrar);

/* Installs the signal handlers writing into `outbox_directory` (created
 * 0700 when missing). Call on the main thread; a later call only changes the
 * directory. Returns FALSE (and installs nothing) when the directory cannot
 * be created or its path is too long. */
gboolean crash_reporting_plugin_install_signal_handlers(const gchar* outbox_directory);

G_END_DECLS

#endif
