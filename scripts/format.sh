#!/usr/bin/env bash
# Formats every C++ source and header the repository tracks with the
# .clang-format at its root; with --check only reports the files that
# differ and fails when there are any.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mode=(-i)
if [ "${1:-}" = --check ]; then mode=(--dry-run --Werror); fi
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format "${mode[@]}"
