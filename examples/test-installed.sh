#!/usr/bin/env bash
# The package as a user gets it: installs the build into a scratch prefix,
# builds the examples against it with find_package(Ravlo) and with
# pkg-config, and runs the installed programs and the examples from the
# prefix with a clean environment (no LD_LIBRARY_PATH, nothing of the build
# tree on any path).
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
for f in bin/ravlo lib/libbass.so lib/libbass_decoders.so include/ravlo/tags/id3v2.h \
         include/ravlo/renderer/Ravlo.h include/ravlo/audio/bass.h \
         lib/cmake/Ravlo/RavloConfig.cmake lib/pkgconfig/ravlo-renderer.pc; do
  [[ -e $prefix/$f ]] || fail "$f not installed"
done
if [[ -e $build/lib/libQuilletDialogs.so ]]; then
  [[ -e $prefix/lib/libQuilletDialogs.so ]] || fail "libQuilletDialogs.so not installed"
fi
# The shared libraries carry their interface version.
readelf -d "$prefix/lib/libbass.so" | grep -q 'SONAME.*\[libbass\.so\.[0-9]*\]' ||
  fail "libbass.so has no versioned SONAME"
# RavloDemo's data lies under share/, not beside the programs.
if [[ -e $build/bin/RavloDemo ]]; then
  for f in abstract8_107.bmp ravlo-demo.mp3 README.md; do
    [[ -e $prefix/share/ravlo/RavloDemo/$f ]] || fail "share/ravlo/RavloDemo/$f not installed"
    [[ ! -e $prefix/bin/$f ]] || fail "bin/$f installed beside the programs"
  done
fi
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

step "examples with find_package(Ravlo)"
cmake -S "$examples" -B "$scratch/cmake-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$scratch/cmake-build" >/dev/null
cmake --install "$scratch/cmake-build" >/dev/null

step "examples with pkg-config"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
for example in tag-comment:ravlo-tags waveform-png:ravlo-renderer; do
  name=${example%%:*}
  # shellcheck disable=SC2046 # pkg-config's words are meant to split
  c++ -std=c++20 -O1 -o "$prefix/bin/$name-pc" "$examples/$name/$name.cpp" \
    $(pkg-config --cflags --libs "${example#*:}") -Wl,-rpath,'$ORIGIN/../lib'
done

for suffix in "" -pc; do
  step "run tag-comment$suffix and waveform-png$suffix from the prefix"
  cp "$sample" "$scratch/song.mp3"
  "${clean[@]}" "$prefix/bin/tag-comment$suffix" "$scratch/song.mp3" "made by an example" \
    | grep -q 'saved TXXX' || fail "tag-comment$suffix did not save"
  "${clean[@]}" "$prefix/bin/ravlo" tag dump "$scratch/song.mp3" --json | grep -q '"TXXX"' \
    || fail "the TXXX frame of tag-comment$suffix is not in the file"
  "${clean[@]}" "$prefix/bin/tag-comment$suffix" "$scratch/song.mp3" | grep -q '  TXXX' \
    || fail "tag-comment$suffix does not list the frame it wrote"
  "${clean[@]}" "$prefix/bin/waveform-png$suffix" "$scratch/song.mp3" "$scratch/wave.png" 300 80 >/dev/null
  [[ $(head -c 8 "$scratch/wave.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] \
    || fail "waveform-png$suffix wrote no PNG"
  rm "$scratch/wave.png"
done
echo "package: installed, built against and run from $prefix"
