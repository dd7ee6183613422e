#!/usr/bin/env bash
# plate_read's throughput as a user sees it: pictures per second, engine
# start included, reading each set of PLATES_DIR (eu, br, us; each with its
# own country) with 1 and 2 jobs, or the job counts given. No evidence is
# saved. Run by hand on a Release or RelWithDebInfo build:
#   bench/plate_read_rate.sh BUILD_DIR PLATES_DIR [JOBS...]
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR PLATES_DIR [JOBS...]" >&2
  exit 2
fi
program=$1/bin/plate_read
plates=$2
shift 2
jobs_list=("$@")
[ $# -gt 0 ] || jobs_list=(1 2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo
echo "| jobs | set | pictures | seconds | pictures/s |"
echo "|---|---|---|---|---|"
for jobs in "${jobs_list[@]}"; do
  all_pictures=0
  all_ns=0
  for set in eu br us; do
    [ -d "$plates/$set" ] || continue
    start=$(date +%s%N)
    # Exit 2 (a picture not read) still counts the others.
    "$program" --country "$set" --jobs "$jobs" "$plates/$set" >"$work/out" 2>"$work/errors" || [ $? -eq 2 ]
    ns=$(($(date +%s%N) - start))
    # Pictures read, and those reported as not read (not Qt's own notes).
    pictures=$(($(wc -l <"$work/out") + $(grep -c '^plate_read: ' "$work/errors" || true)))
    all_pictures=$((all_pictures + pictures))
    all_ns=$((all_ns + ns))
    awk -v j="$jobs" -v s="$set" -v p="$pictures" -v ns="$ns" \
      'BEGIN { printf "| %s | %s | %d | %.1f | %.2f |\n", j, s, p, ns / 1e9, p / (ns / 1e9) }'
  done
  awk -v j="$jobs" -v p="$all_pictures" -v ns="$all_ns" \
    'BEGIN { printf "| %s | all | %d | %.1f | %.2f |\n", j, p, ns / 1e9, p / (ns / 1e9) }'
done
