#!/usr/bin/env bash
# One task of the array salvora-parts.sh submits: carves part
# SLURM_ARRAY_TASK_ID of PARTS equal parts of the input.
#
#   salvora-part-task.sh SALVORACMD SIZE PARTS INPUT OUTPUT [SWITCH...]
set -euo pipefail
program=$1 size=$2 parts=$3 input=$4 output=$5
shift 5
k=${SLURM_ARRAY_TASK_ID:?not run as a task of a Slurm job array}
start=$(( (k - 1) * size / parts ))
end=$(( k * size / parts ))
base=${output%.*}
[ "${output##*/}" != "${base##*/}" ] || base=$output
echo "part $k of $parts: bytes $start-$end of $input on $(hostname)"
set -x
exec "$program" -q "$@" --part "$start-$end" --report "$base-part$k.xml" "$input" "$output"
