#!/usr/bin/env bash
# Whether two builds make exactly the same calls on the virtual PC: for a
# change that is to make it faster and nothing else. Each build runs the
# same calls traced whole (KRONDAL_TRACE=all): a set of calls of krondal
# and krondalb through krondal-sim (faults of the service, the UART kinds,
# the modem's ways, the DOS and clock variants), and every input of the
# fuzz targets' corpora through their replays, with what each printed and
# sent (FUZZ_SHOW). It prints the calls that differ and fails when any do.
#
#   tools/exact-calls.sh OLD_BUILD NEW_BUILD
#
# Build the old one from the commit before the change, in a folder of its
# own: git archive COMMIT | tar -x -C DIR; cmake -S DIR -B DIR/build ...
set -uo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: $0 OLD_BUILD NEW_BUILD" >&2; exit 2; }

calls=(
  "krondal-sim --utc '1997-12-08 17:00:00' --clock-offset 180 --session 20 -- -d"
  "krondal-sim --utc '1997-12-08 17:00:00' --clock-offset -3 --cmos-offset 7 --clock-ppm 40 --cmos-ppm -30 --session 25"
  "krondal-sim --utc '1998-04-05 08:59:50' --service-fault skip:3 --service-fault repeat:5 --service-fault garble:2 --session 25 -- -d"
  "krondal-sim --utc '1998-10-25 07:59:45' --service-fault other-minute:2 --service-fault other-dst:4 --service-fault no-marker:3 --session 25"
  "krondal-sim --utc '1999-12-31 06:59:40' --service-fault long:3 --service-fault bit7:5 --session 25 -- -d"
  "krondal-sim --utc '1997-12-08 17:00:00' --service-fault silent:6 --session 30"
  "krondal-sim --utc '1997-12-08 17:00:00' --service-fault carrier-lost:5 --session 30 -- -d"
  "krondal-sim --utc '1997-12-08 17:00:00' --service-fault wide-dst:2 --uart fifo --session 20"
  "krondal-sim --utc '1997-12-08 17:00:00' --uart held --rts-cts --modem-follows-speed --modem connect:2400 --session 20"
  "krondal-sim --utc '1997-12-08 17:00:00' --modem busy,no-answer,connect:1200 --session 20 -- -d"
  "krondal-sim --utc '1997-12-08 17:00:00' --modem chatter"
  "krondal-sim --utc '1997-12-08 17:00:00' --dos freedos --rtc carry --session 20 -- -d"
  "krondal-sim --utc '1997-12-08 17:00:00' --ignore-sets dos,cmos --modem-ignores-dtr --dsr-delay 3 --session 20"
  "krondalb-sim --utc '1997-12-08 17:00:00' --clock-offset 180 --session 20 -- -d"
  "krondalb-sim --utc '2000-02-29 06:59:50' --service-fault repeat:2 --service-fault skip:4 --uart fifo --session 25"
  "krondalb-sim --utc '1997-12-08 17:00:00' --modem no-echo --modem-dcd-always --no-calibrate --session 20 -- -d"
)

scratch=$(mktemp -d /tmp/krondal-exact-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# One call in a fresh folder: its whole trace and output, and the
# difference file it left.
simcall() {  # BUILD CALL OUT
  local dir build
  dir=$(mktemp -d "$scratch/call-XXXXXX")
  build=$(realpath "$1")
  (cd "$dir" && printf 'T5551212\n1ebyAAn\n-7\n1 1\n' >krondal.cfg &&
    eval "KRONDAL_TRACE=all $build/tools/$2" >trace.txt 2>&1
    cat trace.txt krondal.dif 2>/dev/null) >"$3"
  rm -rf "$dir"
}

differ=0
for i in "${!calls[@]}"; do
  simcall "$1" "${calls[$i]}" "$scratch/old"
  simcall "$2" "${calls[$i]}" "$scratch/new"
  if ! cmp -s "$scratch/old" "$scratch/new"; then
    echo "differs: ${calls[$i]}"
    differ=$((differ + 1))
  fi
done

replays=0
for corpus in tests/fuzz/corpus/fuzz_*; do
  target=$(basename "$corpus")
  [ -x "$1/tests/replay_$target" ] && [ -x "$2/tests/replay_$target" ] || continue
  for input in "$corpus"/*; do
    for b in old new; do
      build=$1
      [ $b = new ] && build=$2
      FUZZ_SHOW=1 KRONDAL_TRACE=all "$build/tests/replay_$target" "$input" >"$scratch/$b" 2>&1
    done
    replays=$((replays + 1))
    if ! cmp -s "$scratch/old" "$scratch/new"; then
      echo "differs: replay_$target $input"
      differ=$((differ + 1))
    fi
  done
done

echo "${#calls[@]} calls and $replays fuzz inputs, $differ differing"
[ "$differ" -eq 0 ]
