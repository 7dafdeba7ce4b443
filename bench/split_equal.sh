#!/usr/bin/env bash
# Does a run split over threads, or over parts merged afterwards, give what
# one run gives? For every input and switch set: the run on one thread is the
# reference; then 2, 3 and 7 threads, and 2 and 5 parts (--part, then
# --merge; not with -W, which parts refuse). Compared byte for byte: every output file under its name, the
# summary the console prints, and the report (its times, durations, command
# line and build facts masked). Slow on large inputs; nothing here is a test.
#
#   bash bench/split_equal.sh [PROGRAM [INPUT...]]
#
# PROGRAM defaults to build/Salvoracmd. Without inputs: the demo sample, the
# fragment bench's inputs, the 256 MiB mixed input and an evidence file (E01)
# of the sample, where they exist.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/Salvoracmd}")
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs=("$@")
if [ ${#inputs[@]} -eq 0 ]; then
  inputs=("$root/samples/sample.bin")
  for f in /work/bench-data/fragments/fragments-4096.img /work/bench-data/fragments/fat32.img \
           /work/bench-data/256M/mixed.bin; do
    [ -f "$f" ] && inputs+=("$f")
  done
  if command -v ewfacquire >/dev/null; then
    cp "$root/samples/sample.bin" "$work/sectors.bin"
    truncate -s $(( ($(stat -c %s "$work/sectors.bin") + 511) / 512 * 512 )) "$work/sectors.bin"
    ewfacquire -q -u -t "$work/evidence" -c fast -S 1MiB -f encase6 "$work/sectors.bin" >/dev/null 2>&1 &&
      inputs+=("$work/evidence.E01")
  fi
fi

switches=("" "-c" "-R" "-c -R" "-W -R")

mask() {  # what differs by nature between two runs of one outcome
  sed -E -e "s#$2/##g" \
         -e 's/(time|start_time|end_time|date)="[^"]*"/\1="*"/g' \
         -e 's#<(start_time|end_time|start_date|clocktime|cputime|usertime|systemtime|utime|stime|maxrss|minflt|majflt|nswap|inblock|oublock|command_line|uname|host|compiler|library[^>]*|build_environment|execution_environment|version)>[^<]*#<\1>*#g' \
         "$1"
}

# What a finished run left in folder $1: each image's name and digest, the
# report masked, the summary lines.
outcome() {
  local dir=$1
  (cd "$dir" && find . -name '*.jpg' -type f -print0 | sort -z | xargs -0 -r sha256sum)
  [ -f "$dir/report" ] && mask "$dir/report" "$dir"
  grep -E '^(Found|Extracted|Filtered|Rejoined|Took)' "$dir/console" || true
}

failed=0
for input in "${inputs[@]}"; do
  length=$(stat -c %s "$input")
  # Parts are offsets of the media an evidence file holds.
  case $input in
    *.E01) length=$(ewfinfo "$input" | sed -n 's/.*Media size.*(\([0-9]*\) bytes).*/\1/p') ;;
  esac
  for set in "${switches[@]}"; do
    reference=$work/ref
    rm -rf "$reference" && mkdir "$reference"
    report=()
    [[ $set == *-R* ]] && report=(-R "$reference/report")
    "$program" -q ${set//-R/} "${report[@]}" "$input" "$reference/p.jpg" >"$reference/console" 2>&1
    outcome "$reference" >"$work/ref.txt"
    images=$(grep -c '\.jpg$' "$work/ref.txt")
    hows="t2 t3 t7 p2 p5"
    # Parts refuse files taken whole (a part cannot know the images before it).
    [[ $set == *-W* ]] && hows="t2 t3 t7"
    for how in $hows; do
      dir=$work/$how
      rm -rf "$dir" && mkdir "$dir"
      case $how in
        t*)
          report=()
          [[ $set == *-R* ]] && report=(-R "$dir/report")
          "$program" -q -t "${how#t}" ${set//-R/} "${report[@]}" "$input" "$dir/p.jpg" >"$dir/console" 2>&1
          ;;
        p*)
          parts=${how#p}
          reports=()
          for ((k = 0; k < parts; k++)); do
            from=$((length * k / parts)) to=$((length * (k + 1) / parts))
            "$program" -q --part "$from-$to" ${set//-R/} -R "$dir/part$k.xml" "$input" "$dir/p.jpg" \
              >/dev/null 2>&1
            reports+=("$dir/part$k.xml")
          done
          "$program" --merge "$dir/p.jpg" "${reports[@]}" >"$dir/console" 2>&1
          # The merge always writes the report of one run; compare it only
          # where the reference wrote one too.
          if [[ $set == *-R* ]]; then mv "$dir/p-report.xml" "$dir/report"; else rm -f "$dir/p-report.xml"; fi
          ;;
      esac
      if outcome "$dir" | diff -q "$work/ref.txt" - >/dev/null; then
        printf 'same       %-22s %-8s %s (%d images)\n' "$(basename "$input")" "$set" "$how" "$images"
      else
        printf 'DIFFERENT  %-22s %-8s %s\n' "$(basename "$input")" "$set" "$how"
        outcome "$dir" | diff "$work/ref.txt" - | head -10
        failed=1
      fi
    done
  done
done
exit $failed
