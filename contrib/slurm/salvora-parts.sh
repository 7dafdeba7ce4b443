#!/usr/bin/env bash
# Carves one input in parts on a Slurm cluster: a job array with one part per
# task, then the merge as a job that runs once every task has succeeded.
#
#   salvora-parts.sh [-n PARTS] [-s SALVORACMD] INPUT OUTPUT [-- SWITCH...]
#
# INPUT and OUTPUT's folder must lie on a file system every node mounts at the
# same path. Part k (1..PARTS) writes its outputs next to OUTPUT and its
# report as <OUTPUT without extension>-part<k>.xml; the merge writes
# <OUTPUT without extension>-report.xml. Each task's log goes to
# <OUTPUT without extension>-part<k>.log, the merge's to ...-merge.log.
# Options for sbatch itself (partition, account, time): SALVORA_SBATCH.
# Prints "array <jobid>" and "merge <jobid>".
set -euo pipefail

usage() {
  sed -n '4,5p' "$0" | sed 's/^# *//' >&2
  exit 2
}

parts=4
program=Salvoracmd
while getopts "n:s:h" option; do
  case $option in
    n) parts=$OPTARG ;;
    s) program=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || usage
input=$1
output=$2
shift 2
if [ $# -gt 0 ]; then
  [ "$1" = "--" ] || usage
  shift
fi

case $parts in
  ''|*[!0-9]*) echo "salvora-parts: -n $parts is not a number of parts" >&2; exit 2 ;;
esac
if [ "$parts" -lt 1 ] || [ "$parts" -gt 10000 ]; then
  echo "salvora-parts: -n $parts: give 1 to 10000 parts" >&2
  exit 2
fi
case $input in /*) ;; *) input=$PWD/$input ;; esac
case $output in /*) ;; *) output=$PWD/$output ;; esac
if [ -b "$input" ]; then
  size=$(blockdev --getsize64 "$input")
elif [ -f "$input" ]; then
  size=$(stat -Lc %s "$input")
else
  echo "salvora-parts: $input is neither a file nor a block device" >&2
  exit 2
fi
if [ "$size" -eq 0 ]; then
  echo "salvora-parts: $input is empty" >&2
  exit 2
fi
[ "$parts" -le "$size" ] || parts=$size
if [ ! -d "$(dirname "$output")" ]; then
  echo "salvora-parts: the output folder $(dirname "$output") does not exist" >&2
  exit 2
fi
base=${output%.*}
[ "${output##*/}" != "${base##*/}" ] || base=$output
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck disable=SC2086  # SALVORA_SBATCH holds several options
array=$(sbatch --parsable ${SALVORA_SBATCH:-} --job-name=salvora-parts --array=1-"$parts" \
  --output="$base-part%a.log" "$here/salvora-part-task.sh" "$program" "$size" "$parts" "$input" "$output" "$@")
array=${array%%;*}
# shellcheck disable=SC2086
merge=$(sbatch --parsable ${SALVORA_SBATCH:-} --job-name=salvora-merge --dependency=afterok:"$array" \
  --kill-on-invalid-dep=yes --output="$base-merge.log" "$here/salvora-merge-task.sh" "$program" "$parts" "$output")
merge=${merge%%;*}
echo "array $array"
echo "merge $merge"
