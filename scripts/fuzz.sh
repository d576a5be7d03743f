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
shopt -s nullglob
for target in "$root"/build-fuzz/fuzz/*_fuzzer; do
  name="$(basename "$target")"
  corpus="$root/fuzz/corpus/${name%_fuzzer}"
  work="$(mktemp -d)"
  if [ -d "$corpus" ]; then cp -R "$corpus"/. "$work"/; fi
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name-" "$work"; then
    echo "fuzz: $name found a crash (see $artifacts)" >&2
    status=1
  fi
  rm -rf "$work"
done
exit "$status"
