#!/usr/bin/env bash
# Installs what is missing, builds Salvora into build/ and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# short fuzzing run of the engine.
for extra in scripts/sanitizers.sh scripts/fuzz-smoke.sh; do
  if [ -f "$extra" ]; then bash "$extra"; fi
done
