#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and fuzzes the engine
# for about a minute from its seed corpus (fuzz/corpus), the image facts
# reader for about twenty seconds (fuzz/corpus-facts) and the evidence
# containers for half a minute (fuzz/corpus-evidence) and database mode for
# half a minute (fuzz/corpus-sqlite) and the two report readers (resume, Open
# report) for twenty seconds
# (fuzz/corpus-resume), the entropy-data decoder for ten seconds
# (fuzz/corpus-scan), the search for an image's pieces for ten seconds
# (fuzz/corpus-fragments), the multi-picture index reader for ten seconds
# (fuzz/corpus-mpf) and the XMP container reader for ten seconds
# (fuzz/corpus-xmp) and the volumes glue for fifteen seconds
# (fuzz/corpus-volumes). Any crash, sanitizer
# report, broken invariant, time-out or memory blow-up fails the script; the
# input that did it is left in build-fuzz/ as crash-*, timeout-* or oom-*.
#   FUZZ_SECONDS=3600 bash scripts/fuzz-smoke.sh            # a longer engine run
#   FACTS_FUZZ_SECONDS=600 bash scripts/fuzz-smoke.sh       # a longer facts run
#   FUZZ_EVIDENCE_SECONDS=600 bash scripts/fuzz-smoke.sh    # a longer evidence run
#   FUZZ_SQLITE_SECONDS=600 bash scripts/fuzz-smoke.sh      # a longer database run
#   FUZZ_RESUME_SECONDS=600 bash scripts/fuzz-smoke.sh      # a longer resume reader run
#   FUZZ_SCAN_SECONDS=600 bash scripts/fuzz-smoke.sh        # a longer entropy decoder run
#   FUZZ_FRAGMENTS_SECONDS=600 bash scripts/fuzz-smoke.sh   # a longer search for pieces run
#   FUZZ_MPF_SECONDS=600 bash scripts/fuzz-smoke.sh         # a longer multi-picture index run
#   FUZZ_XMP_SECONDS=600 bash scripts/fuzz-smoke.sh         # a longer XMP container run
#   FUZZ_VOLUMES_SECONDS=600 bash scripts/fuzz-smoke.sh     # a longer volumes run
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build-fuzz
seconds=${FUZZ_SECONDS:-60}
facts_seconds=${FACTS_FUZZ_SECONDS:-20}
evidence_seconds=${FUZZ_EVIDENCE_SECONDS:-30}
sqlite_seconds=${FUZZ_SQLITE_SECONDS:-30}
resume_seconds=${FUZZ_RESUME_SECONDS:-20}
scan_seconds=${FUZZ_SCAN_SECONDS:-10}
fragments_seconds=${FUZZ_FRAGMENTS_SECONDS:-10}
mpf_seconds=${FUZZ_MPF_SECONDS:-10}
xmp_seconds=${FUZZ_XMP_SECONDS:-10}
volumes_seconds=${FUZZ_VOLUMES_SECONDS:-15}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DSALVORA_FUZZ=ON \
  -DSALVORA_BUILD_GUI=OFF -DSALVORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target salvora_fuzz salvora_fuzz_facts salvora_fuzz_evidence salvora_fuzz_sqlite salvora_fuzz_resume salvora_fuzz_scan salvora_fuzz_fragments salvora_fuzz_mpf salvora_fuzz_xmp salvora_fuzz_volumes -j"$(nproc)"

# New inputs go to a scratch corpus; the seeds in the repository stay as they are.
work=$(mktemp -d)
work_facts=$(mktemp -d)
work_evidence=$(mktemp -d)
work_sqlite=$(mktemp -d)
work_resume=$(mktemp -d)
work_scan=$(mktemp -d)
work_fragments=$(mktemp -d)
work_mpf=$(mktemp -d)
work_xmp=$(mktemp -d)
work_volumes=$(mktemp -d)
trap 'rm -rf "$work" "$work_facts" "$work_evidence" "$work_sqlite" "$work_resume" "$work_scan" "$work_fragments" "$work_mpf" "$work_xmp" "$work_volumes"' EXIT
# A small quarantine: the complete-only check may take hundreds of MiB for one
# large frame, and freed blocks held back would count against the RSS limit.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0:quarantine_size_mb=32
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks inside libewf and libtsk themselves are not ours (scripts/lsan-libewf.supp).
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-libewf.supp:print_suppressions=0"
cd "$build"
# -rss_limit_mb keeps the complete-only check honest about memory: a forged
# frame header must not make the process grow past 1 GiB (ASan's own shadow
# memory included).
./salvora_fuzz -max_total_time="$seconds" -timeout=20 -rss_limit_mb=1536 \
  -max_len=16384 -print_final_stats=1 "$work" "$root/fuzz/corpus"

# The facts reader holds at most one EXIF segment (64 KiB): a run that grows
# is a finding, so the RSS limit is much lower here; inputs may hold a whole
# EXIF segment of the largest size.
./salvora_fuzz_facts -max_total_time="$facts_seconds" -timeout=5 -rss_limit_mb=512 \
  -max_len=70000 -print_final_stats=1 "$work_facts" "$root/fuzz/corpus-facts"

# Evidence seeds are whole segment files of up to 45 KB. The library sizes
# its buffer for a chunk from the segment's offset table, so a forged table
# makes it ask for up to 2 GiB at once, of which it touches only what the
# file holds: single allocations up to 4 GiB are the library's, while the
# RSS limit still fails any real growth.
./salvora_fuzz_evidence -max_total_time="$evidence_seconds" -timeout=20 -rss_limit_mb=1536 -malloc_limit_mb=4096 \
  -max_len=65536 -print_final_stats=1 "$work_evidence" "$root/fuzz/corpus-evidence"

# Database mode over forged databases: the walk keeps one page or two and a
# map of five bytes per page, so the RSS limit catches any growth.
./salvora_fuzz_sqlite -max_total_time="$sqlite_seconds" -timeout=20 -rss_limit_mb=1536 \
  -max_len=16384 -print_final_stats=1 "$work_sqlite" "$root/fuzz/corpus-sqlite"

# The report readers over forged reports: resume, against a fixed input, and the records.
./salvora_fuzz_resume -max_total_time="$resume_seconds" -timeout=10 -rss_limit_mb=1024 \
  -max_len=65536 -print_final_stats=1 "$work_resume" "$root/fuzz/corpus-resume"

# The entropy-data decoder: fed whole and in pieces it must agree; it keeps
# one segment and the bytes of one MCU, a mask per block of a progressive
# frame (bounded), so the RSS limit catches growth.
./salvora_fuzz_scan -max_total_time="$scan_seconds" -timeout=5 -rss_limit_mb=1024 \
  -max_len=65536 -print_final_stats=1 "$work_scan" "$root/fuzz/corpus-scan"

# The search for an image's pieces over small inputs: bounded work, and
# pieces that decode to the image's end.
./salvora_fuzz_fragments -max_total_time="$fragments_seconds" -timeout=10 -rss_limit_mb=1024 \
  -max_len=65536 -print_final_stats=1 "$work_fragments" "$root/fuzz/corpus-fragments"

# The multi-picture index reader over forged APP2 segments (at most 64 KiB).
./salvora_fuzz_mpf -max_total_time="$mpf_seconds" -timeout=5 -rss_limit_mb=512 \
  -max_len=65535 -print_final_stats=1 "$work_mpf" "$root/fuzz/corpus-mpf"

# The XMP container reader over forged APP1 segments (at most 64 KiB).
./salvora_fuzz_xmp -max_total_time="$xmp_seconds" -timeout=5 -rss_limit_mb=512 \
  -max_len=65535 -print_final_stats=1 "$work_xmp" "$root/fuzz/corpus-xmp"
# The volumes glue over damaged disk images: the maps are bounded (VolumeMap.h)
# and so is every block the library asks for (TskImage.cpp; a seed holds the
# ext4 inode whose forged size once made it take 6 GB), so the RSS and malloc
# limits catch any growth.
./salvora_fuzz_volumes -max_total_time="$volumes_seconds" -timeout=20 -rss_limit_mb=1536 \
  -max_len=262144 -print_final_stats=1 "$work_volumes" "$root/fuzz/corpus-volumes"
