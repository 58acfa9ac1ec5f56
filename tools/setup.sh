#!/usr/bin/env bash
# Installs from Debian's packages what the build and the tests need, when it
# is missing; installs nothing when all is there. Without a network or root
# it says so and ends with status 0: the tests then skip what they cannot
# run, each with its reason.
set -u

need=()
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v dosbox >/dev/null || need+=(dosbox)                    # the DOS programs in DOSBox
command -v qemu-system-i386 >/dev/null || need+=(qemu-system-x86) # FreeDOS in QEMU
command -v mcopy >/dev/null || need+=(mtools)                     # files onto the FreeDOS floppy
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null || need+=(python3-matplotlib) # tools/difplot
[ -e /usr/share/zoneinfo/America/Sao_Paulo ] || need+=(tzdata)    # the host's zone tests
[ -x /usr/sbin/chronyd ] || need+=(chrony)                        # the reference-clock test
command -v apt-get >/dev/null || { [ ${#need[@]} -eq 0 ] || echo "setup: no apt-get; not installed: ${need[*]}"; exit 0; }

# The tests start chronyd of their own, without the right to set the time:
# the package's own start of the system's daemon is refused.
stopchrony() {
  if [ -s /run/chrony/chronyd.pid ] && kill -0 "$(cat /run/chrony/chronyd.pid)" 2>/dev/null; then
    echo "setup: stopping the system's chronyd (no daemon here may control the clock)"
    $sudo kill "$(cat /run/chrony/chronyd.pid)"
  fi
}

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    sudo="sudo -n"
  elif [ ${#need[@]} -gt 0 ]; then
    echo "setup: not root and no sudo without a password; not installed: ${need[*]}"
    echo "setup: the tests that need them skip, each with its reason"
    exit 0
  fi
fi
# ntpd for the reference-clock test beside chrony's: Debian's ntpsec, which
# as a package conflicts with chrony, so it is downloaded and unpacked into
# a cache folder (KRONDAL_CACHE, else ~/.cache/krondal), never installed.
fetchntpsec() {
  local cache=${KRONDAL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/krondal} tmp
  [ -x "$cache/ntpsec/usr/sbin/ntpd" ] && return 0
  command -v dpkg >/dev/null || return 0
  tmp=$(mktemp -d) || return 0
  if (cd "$tmp" && apt-get download -qq ntpsec >/dev/null 2>&1) ||
     { { [ "$(id -u)" -eq 0 ] || [ -n "$sudo" ]; } && $sudo apt-get update -qq &&
       (cd "$tmp" && apt-get download -qq ntpsec >/dev/null 2>&1); }; then
    mkdir -p "$cache" && rm -rf "$cache/ntpsec" && dpkg -x "$tmp"/ntpsec_*.deb "$cache/ntpsec" &&
      echo "setup: ntpsec unpacked into $cache/ntpsec (not installed)"
  else
    echo "setup: ntpsec could not be downloaded; the ntpd test skips, saying why"
  fi
  rm -rf "$tmp"
}
fetchntpsec

if [ ${#need[@]} -eq 0 ]; then
  stopchrony
  exit 0
fi

echo "setup: installing ${need[*]}"
policy=""
if [ ! -e /usr/sbin/policy-rc.d ]; then
  policy=/usr/sbin/policy-rc.d
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null && $sudo chmod 755 "$policy"
fi
ok=1
$sudo apt-get update -qq || ok=0
[ $ok -eq 0 ] || $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null || ok=0
[ -z "$policy" ] || $sudo rm -f "$policy"
stopchrony
if [ $ok -eq 0 ]; then
  echo "setup: the install failed (no network, or no package source); the tests that need ${need[*]} skip, each with its reason"
fi
exit 0
