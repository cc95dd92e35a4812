#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The package as a user gets it: installs the build into a scratch prefix,
# runs the installed program from there, then builds the examples against
# the prefix with find_package(Ravlo) and with pkg-config and runs them
# (examples/build-and-run.sh), all with a clean environment (no
# LD_LIBRARY_PATH, nothing of the build tree on any path).
#   examples/test-installed.sh BUILD_DIR TAGGED_MP3
set -euo pipefail
build=$(cd "$1" && pwd)
sample=$2
examples=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
clean=(env -i PATH=/usr/bin:/bin HOME="$scratch")

step() { echo "-- $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

step "install into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/ravlo lib/libbass.so lib/libbass_decoders.so.* include/ravlo/tags/id3v2.h \
         include/ravlo/renderer/Ravlo.h include/ravlo/audio/bass.h \
         lib/cmake/Ravlo/RavloConfig.cmake lib/pkgconfig/ravlo-renderer.pc; do
  [[ -e $prefix/$f ]] || fail "$f not installed"
done
if [[ -e $build/lib/libQuilletDialogs.so ]]; then
  [[ -e $prefix/lib/libQuilletDialogs.so ]] || fail "libQuilletDialogs.so not installed"
fi
# The shared libraries carry their interface version.
readelf -d "$prefix/lib/libbass.so" | grep -q 'SONAME.*\[libbass\.so\.[0-9][0-9.]*\]' ||
  fail "libbass.so has no versioned SONAME"
# RavloDemo's data lies under share/, not beside the programs.
if [[ -e $build/bin/RavloDemo ]]; then
  for f in abstract8_107.bmp ravlo-demo.mp3 README.md; do
    [[ -e $prefix/share/ravlo/RavloDemo/$f ]] || fail "share/ravlo/RavloDemo/$f not installed"
    [[ ! -e $prefix/bin/$f ]] || fail "bin/$f installed beside the programs"
  done
fi
# The tests' fault-injection hooks are not part of what is installed.
if grep -rlq 'FailMutationNumber' "$prefix/include"; then fail "a test hook is in the installed headers"; fi
# Private headers stay private.
[[ ! -e $prefix/include/ravlo/renderer/SampleSource.h ]] || fail "a private header was installed"
# No library ships a header of a program's folder.
[[ ! -e $prefix/include/ravlo/demo ]] || fail "a header of the demo program was installed"
[[ -e $prefix/include/ravlo/helpermorvane/HelperMorvane.h ]] || fail "HelperMorvane.h not installed"
readelf -d "$prefix/bin/ravlo" | grep -q 'R.*PATH.*\$ORIGIN/../lib' || fail "ravlo has no \$ORIGIN run path"
if readelf -d "$prefix/bin/ravlo" | grep -q "$build"; then fail "ravlo still points into the build tree"; fi

step "the installed ravlo runs from the prefix"
cp "$sample" "$scratch/song.mp3"
"${clean[@]}" "$prefix/bin/ravlo" tag dump "$scratch/song.mp3" >/dev/null
"${clean[@]}" "$prefix/bin/ravlo" render "$scratch/song.mp3" -o "$scratch/ravlo.png" >/dev/null

# The examples as the package installs them.
"$examples/build-and-run.sh" "$prefix" "$prefix" "$sample" "$prefix/share/doc/libravlo-dev/examples"
"$examples/consumer/build-three-ways.sh" "$prefix" "$build" "$(cd "$examples/.." && pwd)"
echo "package: installed, built against and run from $prefix"
