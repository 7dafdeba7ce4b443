#!/usr/bin/env bash
# Runs contrib/slurm/salvora-parts.sh on a one-node Slurm started here (munged,
# slurmctld and slurmd with a slurm.conf of a temporary folder, on ports of
# their own) and checks that the merged outputs and report equal one run's.
# Skips (exit 77) when the daemons are not installed or cannot be started.
#
#   slurm_test.sh SALVORACMD SOURCE_FOLDER
set -uo pipefail
program=$1 source=$2
skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "not root: slurmd must run as root to start jobs"
for daemon in munged slurmctld slurmd sbatch squeue sinfo; do
  command -v "$daemon" > /dev/null || skip "$daemon is not installed (Debian packages slurm-wlm and munge)"
done

tmp=$(mktemp -d /tmp/salvora-slurm.XXXXXX)
chmod 755 "$tmp"
pids=()
stop_all() {
  for pidfile in "$tmp"/run/slurmd.pid "$tmp"/run/slurmctld.pid "$tmp"/run/munged.pid; do
    [ -s "$pidfile" ] && kill "$(cat "$pidfile")" 2> /dev/null
  done
  sleep 0.3
  for pidfile in "$tmp"/run/slurmd.pid "$tmp"/run/slurmctld.pid "$tmp"/run/munged.pid; do
    [ -s "$pidfile" ] && kill -9 "$(cat "$pidfile")" 2> /dev/null
  done
  rm -rf "$tmp"
}
trap stop_all EXIT
mkdir -p "$tmp"/run "$tmp"/state "$tmp"/spool "$tmp"/log "$tmp"/data
chmod 700 "$tmp"/run

# munge: a key of our own, its socket in our folder.
dd if=/dev/urandom of="$tmp/run/munge.key" bs=1024 count=1 status=none
chmod 400 "$tmp/run/munge.key"
socket=$tmp/run/munge.socket
munged --force --key-file="$tmp/run/munge.key" --socket="$socket" --pid-file="$tmp/run/munged.pid" \
  --log-file="$tmp/log/munged.log" --seed-file="$tmp/run/munged.seed" 2> "$tmp/log/munged.err" ||
  skip "munged does not start: $(cat "$tmp/log/munged.err")"

host=$(hostname -s)
port=$((20000 + RANDOM % 20000))
cpus=$(nproc)
cat > "$tmp/slurm.conf" <<CONF
ClusterName=salvoratest
SlurmctldHost=$host
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/run/slurmctld.pid
SlurmdPidFile=$tmp/run/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SchedulerParameters=sched_interval=1
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
SlurmdTimeout=30
InactiveLimit=0
MinJobAge=300
NodeName=$host CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$tmp/slurm.conf
slurmctld -i 2> "$tmp/log/slurmctld.err" || skip "slurmctld does not start: $(cat "$tmp/log/slurmctld.err")"
slurmd 2> "$tmp/log/slurmd.err" || skip "slurmd does not start: $(cat "$tmp/log/slurmd.err")"
for _ in $(seq 100); do
  state=$(sinfo -h -o %T 2> /dev/null)
  [ "$state" = idle ] && break
  sleep 0.1
done
[ "$state" = idle ] || skip "the node does not come up (state '$state'): $(tail -3 "$tmp/log/slurmctld.log" "$tmp/log/slurmd.log")"

# The input: the test pictures in filler, a photo with its thumbnail among them.
python3 - "$source/tests/data" "$tmp/data/in.bin" <<'PY'
import random, sys
data, out = sys.argv[1], sys.argv[2]
r = random.Random(7)
def filler(n):
    return bytes(b if b != 0xFF else 0x11 for b in (r.getrandbits(8) for _ in range(n)))
pics = ["baseline.jpg", "exif_thumbnail.jpg", "progressive.jpg", "exif_camera.jpg", "restart.jpg"]
body = b"".join(filler(r.randint(100, 3000)) + open(f"{data}/{p}", "rb").read() for p in pics * 3)
open(out, "wb").write(body + filler(500))
PY
mkdir "$tmp/data/whole" "$tmp/data/parts"
"$program" -q --report "$tmp/data/whole/pics-report.xml" "$tmp/data/in.bin" "$tmp/data/whole/pics.jpg" > /dev/null

jobs=$("$source/contrib/slurm/salvora-parts.sh" -n 5 -s "$program" "$tmp/data/in.bin" "$tmp/data/parts/pics.jpg") || {
  echo "FAIL: the script could not submit the jobs"; exit 1; }
merge=$(echo "$jobs" | sed -n 's/^merge //p')
for _ in $(seq 200); do
  [ -z "$(squeue -h -o %i 2> /dev/null)" ] && break
  sleep 0.1
done
[ -z "$(squeue -h -o %i)" ] || { echo "FAIL: jobs still queued: $(squeue)"; exit 1; }

fail=0
normal() {  # a report without what differs by nature: folder, command line, times
  sed -e "s|$1/||g" -e 's|<command_line>.*</command_line>||' -e 's|start_time>[^<]*<|start_time><|' \
    -e 's|end_time="[^"]*"|end_time=""|' "$1/pics-report.xml"
}
if ! diff <(normal "$tmp/data/whole") <(normal "$tmp/data/parts") > "$tmp/report.diff"; then
  echo "FAIL: the merged report differs from one run's:"; head -20 "$tmp/report.diff"; fail=1
fi
whole=$(cd "$tmp/data/whole" && ls pics0*.jpg)
parts=$(cd "$tmp/data/parts" && ls pics0*.jpg 2> /dev/null)
[ "$whole" = "$parts" ] || { echo "FAIL: other names: $parts instead of $whole"; fail=1; }
for name in $whole; do
  cmp -s "$tmp/data/whole/$name" "$tmp/data/parts/$name" || { echo "FAIL: $name differs"; fail=1; }
done
grep -q "Found .* Headers" "$tmp/data/parts/pics-merge.log" || { echo "FAIL: no summary in the merge's log"; fail=1; }
if [ $fail -ne 0 ]; then
  echo "--- merge job $merge log:"; cat "$tmp/data/parts/pics-merge.log"
  echo "--- part 1 log:"; cat "$tmp/data/parts/pics-part1.log"
  exit 1
fi
echo "OK: 5 parts on Slurm merged equal one run ($(echo "$whole" | wc -w) outputs)"
