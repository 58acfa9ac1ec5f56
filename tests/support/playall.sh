#!/bin/sh
# Plays the emulator sessions of the test programs named, all at once,
# into FOLDER (see played.h); each program's own output goes to
# FOLDER/<program>.log. Fails when a program could not play its sessions.
#   playall.sh FOLDER PROGRAM...
dir=$1
shift
rm -rf "$dir"
mkdir -p "$dir"
pids=""
for p in "$@"; do
    KRONDAL_PLAYED=$dir KRONDAL_PLAY_ONLY=1 "$p" >"$dir/$(basename "$p").log" 2>&1 &
    pids="$pids $!"
done
status=0
for pid in $pids; do
    wait "$pid" || status=1
done
[ $status -eq 0 ] || { cat "$dir"/*.log; echo "playall: a test program could not play its sessions" >&2; }
exit $status
