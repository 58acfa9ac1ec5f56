#!/usr/bin/env bash
# A long fuzzing run: every fuzz target of a sanitizer build at once, for a
# given time, then a table of runs, coverage and findings a target.
#
#   tools/fuzz-long.sh [-b BUILD] [-j JOBS] [-t TARGETS] [-o DIR] SECONDS
#
# BUILD is a build with -DKRONDAL_FUZZ=ON (default build-sanitize). JOBS
# processes share the targets, one process a core by default (nproc);
# with fewer jobs than targets, the targets take turns in that many
# processes, each for its share of the time. TARGETS picks some of them,
# comma-separated (fuzz_call,fuzz_lines); a target written NAME:N runs in
# N processes of its own, all such targets at once for the whole time. New inputs and findings go to
# DIR (default a new directory under /tmp), never into the repository; the
# checked-in corpus is only read. Each target's findings are listed in
# DIR/<target>/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-sanitize
jobs=$(nproc)
out=
pick=
while getopts b:j:t:o: opt; do
  case $opt in
    b) build=$OPTARG ;;
    j) jobs=$OPTARG ;;
    t) pick=$OPTARG ;;
    o) out=$OPTARG ;;
    *) echo "usage: $0 [-b BUILD] [-j JOBS] [-t TARGETS] [-o DIR] SECONDS" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -ne 1 ] || ! [ "$1" -gt 0 ] 2>/dev/null; then
  echo "usage: $0 [-b BUILD] [-j JOBS] [-t TARGETS] [-o DIR] SECONDS" >&2
  exit 2
fi
seconds=$1
[ -n "$out" ] || out=$(mktemp -d /tmp/krondal-fuzz-XXXXXX)
mkdir -p "$out"

targets=()
declare -A own=()  # processes of a target that has its own
if [ -n "$pick" ]; then
  IFS=, read -r -a names <<<"$pick"
  for entry in "${names[@]}"; do
    name=${entry%%:*}
    bin=$build/tests/fuzz/$name
    [ -x "$bin" ] || { echo "no fuzz target $bin" >&2; exit 1; }
    targets+=("$bin")
    [ "$entry" != "$name" ] && own[$name]=${entry#*:}
  done
else
  for bin in "$build"/tests/fuzz/fuzz_*; do
    [ -x "$bin" ] && [ -f "$bin" ] && targets+=("$bin")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/tests/fuzz (configure with -DKRONDAL_FUZZ=ON)" >&2
  exit 1
fi

# Processes a target: its share of the jobs; with fewer jobs than targets,
# the targets run in turns of that many at a time.
n=${#targets[@]}
if [ ${#own[@]} -gt 0 ]; then
  turns=1
  per=1
elif [ "$jobs" -ge "$n" ]; then
  turns=1
  per=$((jobs / n))
else
  turns=$(((n + jobs - 1) / jobs))
  per=1
fi
slice=$((seconds / turns))
echo "fuzzing ${n} targets for ${seconds} s in ${turns} turn(s) of ${slice} s; output in $out"

run() {
  local bin=$1 name dir procs
  name=$(basename "$bin")
  procs=${own[$name]:-$per}
  dir=$out/$name
  mkdir -p "$dir/corpus" "$dir/findings"
  # -fork keeps a target going past its findings; each is kept as an artifact.
  "$bin" "$dir/corpus" "tests/fuzz/corpus/$name" -fork="$procs" -ignore_crashes=1 -ignore_timeouts=1 \
    -ignore_ooms=1 -max_total_time="$slice" -timeout=60 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/findings/" >"$dir/log" 2>&1 || true
}

for ((t = 0; t < turns; t++)); do
  pids=()
  for ((i = t; i < n; i += turns)); do
    run "${targets[$i]}" &
    pids+=($!)
  done
  wait "${pids[@]}"
done

# The table: runs (the last status line of the fork driver), runs a second,
# coverage (edges), corpus size, findings.
printf '%-14s %12s %9s %6s %7s %9s\n' target runs runs/s cov corpus findings
for bin in "${targets[@]}"; do
  name=$(basename "$bin")
  dir=$out/$name
  line=$(grep -a -E '^#[0-9]+: cov: ' "$dir/log" | tail -1 || true)
  runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$line")
  cov=$(grep -o -E 'cov: [0-9]+' <<<"$line" | grep -o -E '[0-9]+' || true)
  found=$(find "$dir/findings" -type f | wc -l)
  corpus=$(find "$dir/corpus" -type f | wc -l)
  rate=$(awk -v r="${runs:-0}" -v s="$slice" 'BEGIN { printf "%d", r / s }')
  printf '%-14s %12s %9s %6s %7s %9s\n' "$name" "${runs:-?}" "$rate" "${cov:-?}" "$corpus" "$found"
done
echo "cores: $(nproc); jobs: $jobs"
