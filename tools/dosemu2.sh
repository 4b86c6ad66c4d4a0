#!/bin/sh
# dosemu2.sh -- dosemu2 for the tests: built once per machine from the
# sources in ../shared/vendor/dosemu2 (beside the clone) into a cache outside
# the work tree, which every later run reuses; or a dosemu already installed.
#
#   sh tools/dosemu2.sh            builds it when missing; says what the tests use
#   sh tools/dosemu2.sh --where    prints the dosemu to run, or fails
#   sh tools/dosemu2.sh --needs    prints the Debian packages the build still needs
#
# The installed tree runs only from the prefix it was built for (the path is
# compiled in): ${XDG_CACHE_HOME:-$HOME/.cache}/elderon/dosemu2-<commit>.
# JOBS=n sets the build's parallel jobs (default: every core).
cd "$(dirname "$0")/.."
VENDOR=$(cd .. && pwd)/shared/vendor/dosemu2
CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/elderon
PACKAGES="git make gcc g++ pkg-config autoconf automake autotools-dev bison flex gawk
  clang lld nasm meson ninja-build python3 python3-ply libelf-dev
  binutils-x86-64-linux-gnu binutils-i686-linux-gnu binutils-dev
  libslang2-dev libbsd-dev libreadline-dev libjson-c-dev libacl1-dev
  libcap-dev libcap2-bin libglib2.0-dev libb64-dev libslirp-dev"

tarball() {     # the vendored tarball of $1 (dosemu2, fdpp, thunk_gen)
  ls "$VENDOR/$1"-*.tar.xz 2>/dev/null | head -n 1
}

commit() {
  t=$(tarball dosemu2)
  [ -n "$t" ] || return 1
  t=${t##*/dosemu2-}
  echo "$t" | cut -c1-7
}

prefix() {
  c=$(commit) || return 1
  echo "$CACHE/dosemu2-$c"
}

# A finished install: the build removes a prefix it did not finish.
built() {
  [ -x "$1/bin/dosemu" ] && [ -x "$1/libexec/dosemu2/dosemu2.bin" ] && [ -e "$1/lib/fdpp/libfdpp.so" ]
}

where() {
  p=$(prefix) && built "$p" && { echo "$p/bin/dosemu"; return 0; }
  command -v dosemu 2>/dev/null && return 0
  [ -z "$(tarball dosemu2)" ] || return 1     # to be built from the sources
  for p in "$CACHE"/dosemu2-*; do             # none here: an earlier build
    built "$p" && { echo "$p/bin/dosemu"; return 0; }
  done
  return 1
}

needs() {
  for p in $PACKAGES; do
    dpkg-query -W -f '${Status}\n' "$p" 2>/dev/null | grep -q "ok installed" || printf '%s ' "$p"
  done
}

build() {
  PREFIX=$1
  WORK=$CACHE/dosemu2-work-$(commit)
  JOBS=${JOBS:-$(nproc)}
  rm -rf "$PREFIX" "$WORK"
  mkdir -p "$WORK" "$PREFIX" || return 1
  for n in thunk_gen fdpp dosemu2; do
    tar -xJf "$(tarball $n)" -C "$WORK" || return 1
  done
  # Debian's python3 with python3-ply, before any other python on PATH
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  PKG_CONFIG_PATH=$PREFIX/share/pkgconfig:$PREFIX/lib/pkgconfig
  export PATH PKG_CONFIG_PATH
  # thunk_gen with meson; fdpp with its makefile (its meson build wants a
  # newer meson than Debian 12's), its libraries where dosemu2's rpath looks
  (cd "$WORK/thunk_gen" && meson setup --prefix="$PREFIX" build && meson install -C build) &&
  (cd "$WORK/fdpp" && make -j"$JOBS" CC=clang CXX=clang++ prefix="$PREFIX" &&
    make CC=clang CXX=clang++ prefix="$PREFIX" libdir="$PREFIX/lib/fdpp" \
      pkgconfdir="$PREFIX/lib/pkgconfig" install) || return 1
  # fdpp.pc names no folders: dosemu2's configure would miss fdpp's headers
  sed -i '/^Libs:/d;/^Cflags:/d' "$PREFIX/lib/pkgconfig/fdpp.pc" &&
  printf 'Cflags: -I%s/include\nLibs: -L%s/lib/fdpp -lfdpp -lfdldr\n' "$PREFIX" "$PREFIX" \
    >>"$PREFIX/lib/pkgconfig/fdpp.pc" || return 1
  # dosemu2 without its DJGPP plugin (no cross compiler here); installed
  # plain: the stock install adds a system user and makes the binary setuid
  # to it, and run as root it then cannot write files
  (cd "$WORK/dosemu2" && ./autogen.sh &&
    ./default-configure --prefix="$PREFIX" --sysconfdir="$PREFIX/etc" --disable-searpc &&
    make -j"$JOBS" && make install USERADD= PRIV_SEP=) || return 1
  rm -rf "$WORK"
}

case "$1" in
  --where) where; exit $? ;;
  --needs) [ -d "$VENDOR" ] && ! where >/dev/null && needs; exit 0 ;;
esac

if found=$(where); then
  echo "dosemu2: $found"
  exit 0
fi
if [ ! -d "$VENDOR" ] || [ -z "$(tarball dosemu2)" ]; then
  echo "dosemu2 tests skipped: no dosemu on PATH and no sources in $VENDOR to build one from"
  exit 0
fi
p=$(prefix)
mkdir -p "$CACHE"
log=$p.log
echo "dosemu2: building it once for this machine into $p (a few minutes; log: $log)"
start=$(date +%s)
(
  flock 9
  built "$p" || build "$p" >"$log" 2>&1 || { rm -rf "$p"; exit 1; }
) 9>"$CACHE/dosemu2.lock"
if built "$p"; then
  echo "dosemu2: built in $(($(date +%s) - start)) s: $p/bin/dosemu"
else
  echo "dosemu2: the build failed (see $log); the dosemu2 tests are skipped"
fi
exit 0
