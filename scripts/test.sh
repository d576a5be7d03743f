#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build under
# Xvfb (unit, ui, integration, e2e), the unit tests again under ASan+UBSan,
# the format check and a short fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# Builds of other clones of this repository share the compiler cache.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

echo "== format check"
bash scripts/check-format.sh

echo "== build"
cmake --preset default >/dev/null
cmake --build --preset default

echo "== tests"
# One private session bus and one X server for the whole run.
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  ctest --preset default --parallel 2

if [ "${PENNALO_SKIP_ASAN:-0}" != "1" ]; then
  echo "== unit tests under ASan+UBSan"
  cmake --preset asan >/dev/null
  # Only the unit-test binaries (and what they need) are built here.
  unit_tests=$(ctest --preset asan -N | awk '/Test +#/ {print $3}')
  # shellcheck disable=SC2086
  cmake --build --preset asan --target $unit_tests
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --preset asan --parallel 2
fi

if [ -d fuzz ] && [ "${PENNALO_SKIP_FUZZ:-0}" != "1" ]; then
  echo "== fuzzing"
  # Six targets (the box reader and five server models), 30 s each.
  bash scripts/fuzz.sh 30
fi
