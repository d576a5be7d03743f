/*
 * One SystemClock, built on first call, serves every caller.
 */
#include "platform/dates/clock.h"

namespace pennalo {

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

}  // namespace pennalo
