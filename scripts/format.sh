#!/usr/bin/env bash
# Formats every C and C++ source of ours in place.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files --cached --others --exclude-standard '*.c' '*.cc' '*.h' | xargs clang-format -i
