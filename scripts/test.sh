#!/usr/bin/env bash
# Builds everything and runs every test (unit and end-to-end).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
# Explicitly on: play.sh may have configured build/ without them.
"$root/scripts/build.sh" "$root/build" -DZORBEL_TESTS=ON -DZORBEL_PGO=ON
cd "$root/build"
ctest --output-on-failure -j"$(nproc)"
