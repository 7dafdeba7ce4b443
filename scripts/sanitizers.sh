#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan), or, with the argument "tsan", the desktop program's run and
# worker tests, the desktop fault tests and the report writer's tests (messages
# handed over between threads) under ThreadSanitizer (build-tsan).
#   bash scripts/sanitizers.sh        # ASan + UBSan, every test (run by scripts/test.sh)
#   bash scripts/sanitizers.sh tsan   # TSan, the desktop run and report writer tests (run once by hand)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

if [ "${1:-asan}" = tsan ]; then
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSALVORA_TSAN=ON >/dev/null
  cmake --build build-tsan --target gui_run_tests gui_fault_tests report_tests Salvora Salvoracmd -j"$jobs"
  # GTK's stack runs threads of its own (pango's "[pango] FcInit", GLib's
  # worker pool) over libraries that are not instrumented and lock with their
  # own primitives, which TSan cannot see. Only the reports of interceptors
  # (memset, strcmp, malloc...) called from inside those libraries are
  # dropped; every access made by Salvora's own code is still checked, and
  # any race fails the test that met it.
  for lib in libfontconfig.so libglib-2.0.so libgobject-2.0.so libgio-2.0.so libpango-1.0.so libpangocairo-1.0.so \
             libpangoft2-1.0.so libharfbuzz.so libcairo.so libgdk-3.so libgtk-3.so libdbus-1.so libX11.so; do
    echo "called_from_lib:$lib"
  done > build-tsan/tsan.supp
  # Locks taken and released inside these libraries through callbacks TSan
  # half sees (Xlib's display lock, GLib's and gdk-pixbuf's at exit) are
  # reported as wrong unlocks: dropped for those libraries only.
  for lib in libX11.so libXext.so libgdk_pixbuf-2.0.so libglib-2.0.so libgtk-3.so libgdk-3.so; do echo "mutex:$lib"; done >> build-tsan/tsan.supp
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/build-tsan/tsan.supp"
  ctest --test-dir build-tsan -R '^(gui\.run|faults\.gui|report\.ReportWriter)\.' --output-on-failure
  exit
fi

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSALVORA_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
# Any report fails the test that produced it.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
asan="abort_on_error=1:detect_stack_use_after_return=1"
gui='^(gui|faults\.gui)\.'
status=0
# Engine, console and fault tests: leaks are reported too, except those
# inside libewf (scripts/lsan-libewf.supp says why).
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-libewf.supp:print_suppressions=0"
ASAN_OPTIONS="$asan:detect_leaks=1" ctest --test-dir build-asan --output-on-failure -j"$jobs" -E "$gui" || status=1
# Desktop tests: without leak reports. GTK's stack leaves blocks it never
# frees at exit (fontconfig, GLib, D-Bus, and wxGTK's own statics); every
# other report still fails the test.
ASAN_OPTIONS="$asan:detect_leaks=0" ctest --test-dir build-asan --output-on-failure -R "$gui" || status=1
exit $status
