#!/usr/bin/env bash
# The merge salvora-parts.sh submits once every part has succeeded (it can
# also be run by hand, on any machine that mounts the output folder).
#
#   salvora-merge-task.sh SALVORACMD PARTS OUTPUT
set -euo pipefail
program=$1 parts=$2 output=$3
base=${output%.*}
[ "${output##*/}" != "${base##*/}" ] || base=$output
reports=()
for ((k = 1; k <= parts; k++)); do
  reports+=("$base-part$k.xml")
done
set -x
exec "$program" --merge "$output" "${reports[@]}"
