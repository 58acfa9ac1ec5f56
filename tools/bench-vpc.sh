#!/bin/bash
# Calls of both programs on the virtual PC, on each DOS and real-time clock
# it models, at four dates and with and without "-d": the program's own
# comparison right after each set (fast positive), and the machine's DOS
# clock against true time at the end of the call.
#
#   tools/bench-vpc.sh [BUILD_DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
[[ $# -gt 0 ]] && build=$1
build=$(cd "$build" 2>/dev/null && pwd) || { echo "bench-vpc: no build directory $build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

dates=("1997-12-08 17:00:00" "1999-12-31 23:58:30" "2026-06-01 12:00:07" "2008-02-29 06:30:41")
for sim in krondal-sim krondalb-sim; do
    : > "$sim.ms"
    for dos in 3.2 3.3 freedos; do
        for rtc in ok carry none; do
            for debug in "" -d; do
                for i in "${!dates[@]}"; do
                    # The DOS clock starts 30 s off, at another phase of its tick for each date.
                    "$build/tools/$sim" --dos "$dos" --rtc "$rtc" --utc "${dates[$i]}" \
                        --clock-offset "-30.$((i * 3))" -- $debug > out 2>&1 || true
                    sed -n 's/^ Computer clock \(fast\|slow\) by \([0-9.]*\) seconds\.$/\1 \2/p' out | head -1 |
                        awk '{ printf "%+.0f\n", ($1 == "fast" ? 1 : -1) * $2 * 1000 }' >> "$sim.ms"
                    grep -q 'Computer clock set\.' out || echo "$sim --dos $dos --rtc $rtc $debug ${dates[$i]}: no set" >&2
                done
            done
        done
    done
    sort -g "$sim.ms" | awk -v s="$sim" '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%s: comparison after the set: min %+d ms, median %+.0f ms, max %+d ms over %d calls\n", s, v[1], m, v[NR], NR }'
done
