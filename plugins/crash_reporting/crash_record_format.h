/* The native crash record: what the fatal-signal handler of the
 * crash-reporting plug-in writes into the crash outbox, and what the app's
 * crash-reporting client reads at the next start and sends as an event.
 * Shared by the writer (plugins/crash_reporting) and the reader
 * (lib/platform/crash).
 *
 * Outbox: $XDG_CACHE_HOME/pennalo/crash/ (0700). A record is written as
 * ".native-<unix seconds>-<pid>.tmp" and renamed to
 * "native-<unix seconds>-<pid>.crash" when complete, so a reader never sees
 * half a record. Names starting with '.' are never read.
 *
 * Content: ASCII lines ending in '\n':
 *
 *   PENNALO-NATIVE-CRASH 1
 *   signal: <number>
 *   code: <si_code>
 *   address: 0x<hex fault address>
 *   pid: <number>
 *   time: <unix seconds>
 *   backtrace:
 *   <one frame per line, innermost first, as glibc's backtrace_symbols_fd
 *    writes it: "module(function+0xoffset) [0xaddress]"; function may be
 *    empty: "module(+0xoffset) [0xaddress]"; each address is its return
 *    address minus one, i.e. within the call instruction>
 *
 * Readers ignore unknown "key: value" lines before "backtrace:".
 */
#ifndef CRASH_RECORD_FORMAT_H_
#define CRASH_RECORD_FORMAT_H_

#define PENNALO_CRASH_RECORD_MAGIC "PENNALO-NATIVE-CRASH 1"
#define PENNALO_CRASH_RECORD_PREFIX "native-"
#define PENNALO_CRASH_RECORD_SUFFIX ".crash"
#define PENNALO_CRASH_RECORD_BACKTRACE "backtrace:"

#endif /* CRASH_RECORD_FORMAT_H_ */
