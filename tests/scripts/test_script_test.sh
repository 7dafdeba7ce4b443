#!/usr/bin/env bash
# scripts/test.sh with one of its stage scripts missing fails, naming it,
# before it builds anything; with all of them there it runs every stage.
# The script runs on a copy of the scripts folder, with cmake, ctest and the
# stages replaced by stand-ins that only note that they ran.
#   test_script_test.sh SOURCE_FOLDER
set -euo pipefail
source_folder=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
for tool in cmake ctest; do
  printf '#!/bin/sh\necho %s >> "%s/ran"\n' "$tool" "$work" > "$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
failures=0
ran() { cat "$work/ran" 2>/dev/null | tr '\n' ' '; }
check() {  # name, expected status, expected stages run, expected message
  if [ "$2" != "$status" ] || [ "$3" != "$(ran)" ] ||
     { [ -n "$4" ] && ! grep -qF -- "$4" "$work/err"; }; then
    echo "FAIL $1: status $status, ran '$(ran)', said: $(cat "$work/err")"
    failures=$((failures + 1))
  fi
}
stages="install-deps sanitizers fuzz-smoke"
everything="install-deps cmake cmake ctest sanitizers fuzz-smoke "
for missing in "" $stages; do
  for quick in "" --quick; do
    rm -rf "$work/root" "$work/ran"
    mkdir -p "$work/root/scripts"
    cp "$source_folder/scripts/test.sh" "$work/root/scripts/"
    for stage in $stages; do
      if [ "$stage" != "$missing" ]; then
        printf 'echo %s >> "%s/ran"\n' "$stage" "$work" > "$work/root/scripts/$stage.sh"
      fi
    done
    status=0
    PATH="$work/bin:$PATH" bash "$work/root/scripts/test.sh" $quick > /dev/null 2> "$work/err" || status=$?
    name="missing '${missing:-nothing}' ${quick:-full}"
    if [ -z "$missing" ]; then
      if [ -n "$quick" ]; then check "$name" 0 "install-deps cmake cmake ctest " ""
      else check "$name" 0 "$everything" ""; fi
    elif [ -n "$quick" ] && [ "$missing" != install-deps ]; then
      # The quick run has no sanitizer or fuzzing stage to miss.
      check "$name" 0 "install-deps cmake cmake ctest " ""
    else
      check "$name" 1 "" "the stage script scripts/$missing.sh is missing"
    fi
  done
done
exit $((failures != 0))
