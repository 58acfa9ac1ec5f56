#!/bin/bash
# Calls of the host build against dorpsim on a pseudo-terminal, with a
# virtual clock: how close each call sets the clock, and what share of the
# processor the program takes while it waits on the line.
#
#   tools/bench-host.sh [BUILD_DIR] [-- dorpsim options]
#   CALLS=10 PROGRAM=krondal (or krondalb)
#
# The set error is the virtual clock minus dorpsim's time: the program sets
# the clock to the service's time. dorpsim keeps true UTC by the system
# clock, and the virtual clock is the system clock plus the offset in its
# file, so the error is that offset.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# A build directory given as a relative path is taken from where the user
# stands, before the calls move to their scratch directory.
build=$here/build
if [[ $# -gt 0 && $1 != -- ]]; then build=$1; shift; fi
[[ ${1:-} == -- ]] && shift
build=$(cd "$build" 2>/dev/null && pwd) || { echo "bench-host: no build directory $build" >&2; exit 1; }
calls=${CALLS:-10}
program=${PROGRAM:-krondal}
for t in "$program" dorpsim; do
    [[ -x $build/tools/$t ]] || { echo "bench-host: $build/tools/$t is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'kill $dorp 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"

"$build/tools/dorpsim" --pty --calls "$calls" --dial-time 2 --marks marks "$@" > dorpsim.out 2> dorpsim.err &
dorp=$!
for _ in $(seq 100); do [[ -s dorpsim.out ]] && break; sleep 0.05; done
pty=$(head -1 dorpsim.out)
[[ -n $pty ]] || { echo "bench-host: dorpsim gave no pseudo-terminal" >&2; cat dorpsim.err >&2; exit 1; }

# The program's built-in zone is Mountain time with US daylight saving.
export TZ=MST7MDT,M3.2.0,M11.1.0 KRONDAL_COM1=$pty KRONDAL_CLOCK=$work/clock KRONDAL_RTC=$work/rtc
export KRONDAL_LPT1=/nonexistent KRONDAL_LOCKDIR=$work
TIMEFORMAT='%3R %3U %3S'
echo "$calls calls of $program over $pty on a machine of $(nproc) cores"
for i in $(seq "$calls"); do
    echo "-2.5" > clock  # a clock 2.5 s slow, set anew by each call
    { time "$build/tools/$program" > out.$i 2>&1 || echo "call $i: exit $?" >&2; } 2> time.$i
    read -r wall user sys < time.$i
    err=$(awk '{ printf "%+.3f", $1 * 1000 }' clock)
    cpu=$(awk -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", (u + s) / w * 100 }')
    echo "call $i: set error $err ms, cpu $cpu % of ${wall} s"
    echo "$err" >> errors
    echo "$wall $user $sys" >> times
    # The second of the compared line, to find the set line among the marks.
    sed -n 's/^ VELM time    = .* ..:\(..:..\)\.00$/\1/p' out.$i | head -1 >> compared
done
wait $dorp || true

median() { sort -g | awk '{ v[NR] = $1 } END { printf "%+.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
worst() { awk '{ a = $1 < 0 ? -$1 : $1; if (a >= w) { w = a; v = $1 } } END { printf "%+.3f", v }'; }
echo
echo "set error (virtual clock - dorpsim time): median $(median < errors) ms, worst $(worst < errors) ms"
# The set line is the mark before the compared line's. Its marker can
# reach the port late when dorpsim itself is held up (on a loaded
# machine); the clock then follows it. The set error with that lateness
# taken out is the program's own: from the marker's arrival to the set.
awk 'FNR == NR { want[$1] = 1; next }
     /^mark/ { split($5, d, ":"); split($7, a, ":"); lead = (a[3] - d[3]) * 1000
        if (lead > 30000) lead -= 60000; if (lead < -30000) lead += 60000
        ss = substr($5, 15, 5); if (ss in want) print prev; prev = lead }' compared marks > leads
if [[ $(wc -l < leads) -eq $(wc -l < errors) ]]; then
    paste errors leads | awk '{ printf "%+.3f\n", $1 + $2 }' > own
    echo "set error from the marker's arrival (the program's own delay): median $(median < own) ms, worst $(worst < own) ms"
fi
# Where the calibrated markers reached the program's port against their
# second: the service's own timing, which the set error follows.
awk '/^mark .* # due/ {
        split($5, d, ":"); split($7, a, ":"); lead = (a[3] - d[3]) * 1000
        if (lead > 30000) lead -= 60000; if (lead < -30000) lead += 60000
        sum += lead; n++ }
     END { if (n) printf "calibrated markers at the port: %+.3f ms from their second (mean of %d)\n", sum / n, n }' marks
awk '{ w += $1; c += $2 + $3; s = ($2 + $3) / $1 * 100; if (s > m) m = s }
     END { printf "cpu time / wall time of %s: %.2f %% over all calls, worst call %.2f %%\n", prog, c / w * 100, m }' \
    prog="$program" times
