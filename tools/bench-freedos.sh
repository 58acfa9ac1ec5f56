#!/bin/bash
# Calls of a DOS program on FreeDOS in QEMU, where the clock sets take,
# against dorpsim's modem and service over QEMU's COM1: how far the
# program's own comparison after each set finds the computer clock from the
# service's time (which the set aims at), beside the same figure for calls
# on the virtual PC's FreeDOS machine.
#
#   tools/bench-freedos.sh [BUILD_DIR]
#   CALLS=10 PROGRAM=KRONDAL (or KRONDALB) FLOPPY=../shared/freedos/fd722.img
#
# Needs qemu-system-i386 and mtools. The calls run in one boot, one after
# the other; each sets the clocks anew (FreeDOS starts 30 s behind).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
[[ $# -gt 0 ]] && build=$1
build=$(cd "$build" 2>/dev/null && pwd) || { echo "bench-freedos: no build directory $build" >&2; exit 1; }
calls=${CALLS:-10}
program=${PROGRAM:-KRONDAL}
floppy=${FLOPPY:-$here/../shared/freedos/fd722.img}
sim=$build/tools/$( [[ $program == KRONDALB ]] && echo krondalb-sim || echo krondal-sim )
for f in "$build/dos/$program.COM" "$build/tools/dorpsim" "$sim" "$floppy"; do
    [[ -e $f ]] || { echo "bench-freedos: $f is missing" >&2; exit 1; }
done
for t in qemu-system-i386 mcopy; do
    command -v $t >/dev/null || { echo "bench-freedos: $t is not installed" >&2; exit 1; }
done
export MTOOLS_SKIP_CHECK=1

work=$(mktemp -d)
trap 'kill $dorp $qemu 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"

cp "$floppy" fd.img && chmod u+w fd.img
mdel -i fd.img ::/VIM.EXE ::/NASM.EXE ::/PRIMES.EXE
printf 'T5551234\r\n1ebnsn\r\nm\r\n1 1\r\n' > KRONDAL.CFG
{
    printf '@echo off\r\n'
    for i in $(seq "$calls"); do printf '%s.COM >C%d.OUT\r\n' "$program" "$i"; done
    printf 'echo DONE >COM2\r\n'
} > AUTOEXEC.BAT
mcopy -o -i fd.img "$build/dos/$program.COM" KRONDAL.CFG AUTOEXEC.BAT ::/

"$build/tools/dorpsim" --listen 127.0.0.1:0 --dial-time 2 --calls "$calls" > dorpsim.out 2> dorpsim.err &
dorp=$!
for _ in $(seq 100); do [[ -s dorpsim.out ]] && break; sleep 0.05; done
port=$(sed -n '1s/.*://p' dorpsim.out)
[[ -n $port ]] || { echo "bench-freedos: dorpsim gave no port" >&2; cat dorpsim.err >&2; exit 1; }

start=$SECONDS
base=$(TZ=MST7MDT,M3.2.0,M11.1.0 date -d @$(( $(date +%s) - 30 )) +%Y-%m-%dT%H:%M:%S)
qemu-system-i386 -nodefaults -display none -monitor none -nic none -m 16 -cpu 486 \
    -drive file=fd.img,format=raw,if=floppy -boot a -no-reboot \
    -serial tcp:127.0.0.1:"$port" -serial file:com2.txt -rtc base="$base" > qemu.out 2>&1 &
qemu=$!
limit=$(( 60 + 40 * calls ))
until grep -q DONE com2.txt 2>/dev/null; do
    (( SECONDS - start < limit )) || { echo "bench-freedos: FreeDOS did not end in $limit s" >&2; exit 1; }
    sleep 0.5
done
kill $qemu; wait $qemu 2>/dev/null || true
echo "$calls calls of $program.COM on FreeDOS in QEMU in $(( SECONDS - start )) s"

# The computer clock's difference after the set, in ms, fast positive: the
# difference in seconds after the received time's line, 0 when there is
# none (a difference of exactly 0 prints none; the CMOS clock's comes later).
difference() { tr -d '\r' | awk '/^ VELM time    =/ { want = 1; next }
    want && /^ Computer clock (fast|slow) by [0-9.]+ seconds\.$/ { printf "%+.0f\n", ($3 == "fast" ? 1 : -1) * $5 * 1000; want = 0 }
    want && /^(Clocks agree|Difference is)/ { print "+0"; want = 0 }'; }
for i in $(seq "$calls"); do
    mcopy -n -i fd.img "::/C$i.OUT" "C$i.OUT"
    if grep -q 'Computer clock set\.' "C$i.OUT"; then difference < "C$i.OUT" >> freedos; else echo "call $i: no set" >&2; fi
done
# The virtual PC's FreeDOS, its DOS clock 30 s behind at a tenth of a
# second more each call, so the set meets the tick at another phase.
for i in $(seq "$calls"); do
    mkdir -p "vpc$i" && cp KRONDAL.CFG "vpc$i/krondal.cfg"
    (cd "vpc$i" && "$sim" --dos freedos --clock-offset "-30.$((i % 10))" --cmos-offset -30 --utc "2026-06-01 12:00:0$((i % 10))" -- > out) || true
    difference < "vpc$i/out" >> vpc
done

summary() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                                              printf "min %+d ms, median %+.0f ms, max %+d ms over %d calls", v[1], m, v[NR], NR }'; }
echo "computer clock after the set, as the program's comparison finds it:"
echo "  FreeDOS in QEMU:         $(summary < freedos)"
echo "  virtual PC, --dos freedos: $(summary < vpc)"
