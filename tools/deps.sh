#!/bin/sh
# deps.sh -- installs what the build and the tests need, when it is missing;
# --tests, --telnet, --release and --pictures add what those need (--tests:
# samba and libsmbclient-dev too, for the sim's network drives).
need=""
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
command -v ninja >/dev/null 2>&1 || need="$need ninja-build"
command -v python3 >/dev/null 2>&1 || need="$need python3"
[ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev googletest"
case "$1" in
  --tests)        # the DOSBox tests, the fuzz targets, the release's test, which packs an archive, and play.sh's
    command -v dosbox >/dev/null 2>&1 || need="$need dosbox"
    command -v clang++ >/dev/null 2>&1 || need="$need clang"
    [ -f "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null)" ] ||
      need="$need libclang-rt-dev"  # libFuzzer
    command -v zip >/dev/null 2>&1 || need="$need zip"
    command -v telnet >/dev/null 2>&1 || need="$need telnet"
    [ -x /usr/sbin/smbd ] || need="$need samba"       # a private file server for the network drives
    [ -f /usr/include/samba-4.0/libsmbclient.h ] || need="$need libsmbclient-dev"
    need="$need $(sh "$(dirname "$0")/dosemu2.sh" --needs)" ;;   # its build, when one is due
  --telnet)       # a caller to try play.sh --telnet with
    command -v telnet >/dev/null 2>&1 || need="$need telnet" ;;
  --release)
    command -v zip >/dev/null 2>&1 || need="$need zip" ;;
  --pictures)     # a terminal that plays a caller's bytes; CP437 drawn in the PC's font
    /usr/bin/python3 -c "import pyte" >/dev/null 2>&1 || need="$need python3-pyte"
    command -v ansilove >/dev/null 2>&1 || need="$need ansilove" ;;
esac
need=$(echo $need)
if [ -n "$need" ]; then
  echo "installing:$need"
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  # --no-upgrade: a package named here that is there already stays as it is
  $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-upgrade $need
fi
