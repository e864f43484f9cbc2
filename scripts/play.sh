#!/usr/bin/env bash
# Builds the engine alone and starts it at its prompt in the current
# directory. A build directory that test.sh configured is reused as it is;
# a new one is configured without the tests and the profile-guided build,
# which the prompt does not need.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" build
dir="$root/build"
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZORBEL_TESTS=OFF -DZORBEL_PGO=OFF >/dev/null
fi
cmake --build "$dir" --target zorbel -j"$(nproc)" >/dev/null
exec "$dir/zorbel"
