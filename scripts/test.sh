#!/usr/bin/env bash
# Installs what is missing, builds Salvora into build/ and runs every test.
#   bash scripts/test.sh           # everything: what CI runs
#   bash scripts/test.sh --quick   # build and the test suite only, without the
#                                  # sanitizer and fuzzing stages (edit-test loop)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
quick=0
case ${1:-} in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
# Every stage's script must be there: a missing one fails the run before
# anything is built, never a stage skipped without a word.
stages=(scripts/install-deps.sh)
if ((!quick)); then stages+=(scripts/sanitizers.sh scripts/fuzz-smoke.sh); fi
for stage in "${stages[@]}"; do
  if [ ! -f "$stage" ]; then
    echo "scripts/test.sh: the stage script $stage is missing" >&2
    exit 1
  fi
done
bash scripts/install-deps.sh
# Warnings in the project's own code fail the build here.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSALVORA_WERROR=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
if ((quick)); then exit 0; fi

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# short fuzzing run of the engine.
bash scripts/sanitizers.sh
bash scripts/fuzz-smoke.sh
