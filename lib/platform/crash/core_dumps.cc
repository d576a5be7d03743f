#include "platform/crash/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace pennalo::crash {

bool disableCoreDumps() {
  struct rlimit none {};
  bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
  // Not dumpable: the kernel writes no core whatever the limit or the core
  // pattern says. Other processes of the user can no longer attach to this
  // one; child programs started with exec are not affected.
  bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  return limited && undumpable;
}

}  // namespace pennalo::crash
