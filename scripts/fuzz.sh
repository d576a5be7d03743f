#!/usr/bin/env bash
# Builds the libFuzzer targets with the "fuzz" preset (clang, ASan, UBSan) and
# runs each for SECONDS seconds on a copy of its seed corpus
# (fuzz/corpus/<target without _fuzzer>), so the repository is not changed.
# Exits non-zero when a target finds a crash; the crashing input is kept in
# build-fuzz/fuzz-artifacts/.
#   usage: scripts/fuzz.sh SECONDS
set -euo pipefail

seconds="${1:?usage: scripts/fuzz.sh SECONDS}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

cmake --preset fuzz >/dev/null
# Only the fuzz targets: the rest of the app is not needed for them.
cmake --build --preset fuzz --target fuzz_targets

artifacts="$root/build-fuzz/fuzz-artifacts"
mkdir -p "$artifacts"
status=0
failures=""
shopt -s nullglob
for target in "$root"/build-fuzz/fuzz/*_fuzzer; do
  name="$(basename "$target")"
  corpus="$root/fuzz/corpus/${name%_fuzzer}"
  work="$(mktemp -d)"
  log="$artifacts/$name.log"
  if [ -d "$corpus" ]; then cp -R "$corpus"/. "$work"/; fi
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name-" "$work" >"$log" 2>&1; then
    status=1
    failures="$failures $name"
  fi
  tail -n 3 "$log"
  rm -rf "$work"
done

# A failure is reported last, so that a log read from its tail shows it: the
# sanitizer's report and the failing input (base64) for each failing target.
for name in $failures; do
  echo "fuzz: $name FAILED; its report:" >&2
  grep -E -A 30 '^==[0-9]+==ERROR|^SUMMARY|deadly signal|ALARM|out-of-memory|leak' \
    "$artifacts/$name.log" | head -n 60 >&2 || tail -n 40 "$artifacts/$name.log" >&2
  for input in "$artifacts/$name"-*; do
    case "$input" in *.log) continue ;; esac
    echo "fuzz: failing input $input (base64):" >&2
    base64 -w 0 "$input" | head -c 4096 >&2
    echo >&2
  done
done
exit "$status"
