#!/usr/bin/env bash
# Fails when a C or C++ source of ours is not formatted with .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files --cached --others --exclude-standard '*.c' '*.cc' '*.h' | grep -v '^third_party/' || true)
[ -n "$files" ] || exit 0
# shellcheck disable=SC2086
clang-format --dry-run --Werror $files
