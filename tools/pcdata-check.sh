#!/bin/sh
# Fails when an object of the system's library keeps writable data outside
# its "pcdata" section. The virtual PC and the fuzz harness reload that
# section before each run of the program, as DOS reloads a program's data;
# a static anywhere else would carry one run's state into the next unseen.
#
#   tools/pcdata-check.sh LIBRARY.a
set -eu
found=$(objdump -h "$1" | awk '
    /file format/ { obj = $1 }
    $2 ~ /^\.(data|bss|tdata|tbss)($|\.)/ && $2 !~ /^\.data\.rel\.ro/ && $3 !~ /^0+$/ { print "  " obj " " $2 " (" $3 " bytes, hex)" }')
if [ -n "$found" ]; then
    echo "$1: writable data outside the pcdata section (mark each static PCDATA):" >&2
    echo "$found" >&2
    exit 1
fi
