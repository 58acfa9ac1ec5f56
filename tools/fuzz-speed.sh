#!/usr/bin/env bash
# The speed of each fuzz target of a sanitizer build: a fixed number of
# runs on its checked-in corpus, one target after the other in a single
# process kept to one core, and the runs a second beside what the target
# is to reach (20,000 for the routines alone, 500 for the whole calls).
#
#   tools/fuzz-speed.sh [-b BUILD] [-c CORE] [-n SCALE] [TARGET...]
#
# BUILD is a build with -DKRONDAL_FUZZ=ON (default build-sanitize); CORE
# the processor to run on (default 0). SCALE multiplies the runs (default
# 1: 200,000 for a routine target, 3,000 for a whole call). The mutations
# follow a fixed seed, so a run repeats the same inputs. New inputs go to
# a directory under /tmp, removed at the end; the corpus is only read.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-sanitize
core=0
scale=1
while getopts b:c:n: opt; do
  case $opt in
    b) build=$OPTARG ;;
    c) core=$OPTARG ;;
    n) scale=$OPTARG ;;
    *) echo "usage: $0 [-b BUILD] [-c CORE] [-n SCALE] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$build"/tests/fuzz/fuzz_*; do
    [ -x "$bin" ] && [ -f "$bin" ] && targets+=("$(basename "$bin")")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/tests/fuzz (configure with -DKRONDAL_FUZZ=ON)" >&2
  exit 1
fi

scratch=$(mktemp -d /tmp/krondal-fuzz-speed-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

printf '%-14s %9s %8s %9s %8s\n' target runs seconds runs/s aim
below=0
for name in "${targets[@]}"; do
  bin=$build/tests/fuzz/$name
  [ -x "$bin" ] || { echo "no fuzz target $bin" >&2; exit 1; }
  case $name in
    fuzz_call | fuzz_dialup | fuzz_clocks) aim=500 runs=3000 ;;
    *) aim=20000 runs=200000 ;;
  esac
  runs=$((runs * scale))
  mkdir -p "$scratch/$name"
  start=$(date +%s.%N)
  taskset -c "$core" "$bin" "$scratch/$name" "tests/fuzz/corpus/$name" -runs="$runs" -seed=1 \
    -print_final_stats=1 >"$scratch/$name.log" 2>&1 || { cat "$scratch/$name.log" >&2; exit 1; }
  end=$(date +%s.%N)
  done=$(grep -a -E '^stat::number_of_executed_units:' "$scratch/$name.log" | grep -o -E '[0-9]+$')
  awk -v n="$name" -v r="$done" -v a="$start" -v b="$end" -v aim="$aim" 'BEGIN {
    s = b - a
    printf "%-14s %9d %8.2f %9d %8d%s\n", n, r, s, r / s, aim, r / s < aim ? "  below" : ""
  }'
  awk -v r="$done" -v a="$start" -v b="$end" -v aim="$aim" 'BEGIN { exit !(r / (b - a) < aim) }' &&
    below=$((below + 1))
done
echo "one process on core $core of $(nproc); load average $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$below" -eq 0 ]
