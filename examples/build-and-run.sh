#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Builds the examples against the Ravlo installed in PREFIX, once with
# find_package(Ravlo) and once with pkg-config, installs both builds into
# EXAMPLES_PREFIX/bin and runs them from there with a clean environment (no
# LD_LIBRARY_PATH, nothing of the build tree on any path), checking their
# work with PREFIX/bin/ravlo.
#   examples/build-and-run.sh PREFIX EXAMPLES_PREFIX TAGGED_MP3 [SOURCES]
# SOURCES is the examples' folder to build (default: the one of this
# script), such as the copy libravlo-dev installs.
# EXAMPLES_PREFIX may be PREFIX itself (a scratch installation), where the
# examples find the libraries through the run path the package's programs
# use; for PREFIX=/usr the system's own search finds them.
set -euo pipefail
prefix=$1
examples_prefix=$2
sample=$3
examples=$(cd "${4:-$(dirname "$0")}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clean=(env -i PATH=/usr/bin:/bin HOME="$work")
ravlo=$prefix/bin/ravlo

step() { echo "-- $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

step "examples with find_package(Ravlo) from $prefix"
cmake -S "$examples" -B "$work/cmake-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_INSTALL_PREFIX="$examples_prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
cmake --install "$work/cmake-build" >/dev/null

step "examples with pkg-config from $prefix"
# The pkg-config files lie in the library folder: lib/ or, for /usr on
# Debian, lib/<multiarch>/ (searched by pkg-config itself).
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
for example in tag-comment:ravlo-tags thumb-database:ravlo-thumbs waveform-png:ravlo-renderer \
  threaded-render:ravlo-renderer; do
  name=${example%%:*}
  # shellcheck disable=SC2046 # pkg-config's words are meant to split
  c++ -std=c++20 -O1 -o "$examples_prefix/bin/$name-pc" "$examples/$name/$name.cpp" \
    $(pkg-config --cflags --libs "${example#*:}") -Wl,-rpath,'$ORIGIN/../lib'
done

for suffix in "" -pc; do
  step "run tag-comment$suffix and waveform-png$suffix from $examples_prefix/bin"
  cp "$sample" "$work/song.mp3"
  "${clean[@]}" "$examples_prefix/bin/tag-comment$suffix" "$work/song.mp3" "made by an example" \
    | grep -q 'saved TXXX' || fail "tag-comment$suffix did not save"
  "${clean[@]}" "$ravlo" tag dump "$work/song.mp3" --json | grep -q '"TXXX"' \
    || fail "the TXXX frame of tag-comment$suffix is not in the file"
  "${clean[@]}" "$examples_prefix/bin/tag-comment$suffix" "$work/song.mp3" | grep -q '  TXXX' \
    || fail "tag-comment$suffix does not list the frame it wrote"
  "${clean[@]}" "$examples_prefix/bin/waveform-png$suffix" "$work/song.mp3" "$work/wave.png" 300 80 \
    >/dev/null
  [[ $(head -c 8 "$work/wave.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] \
    || fail "waveform-png$suffix wrote no PNG"
  rm "$work/wave.png"

  step "run threaded-render$suffix and thumb-database$suffix"
  rm -f "$work/Thumbs Quillet Dialogs.db"
  cp "$sample" "$work/threaded.mp3"
  # Without its cached samples, so the first render decodes.
  "${clean[@]}" "$ravlo" tag delete "$work/threaded.mp3" SESC >/dev/null
  "${clean[@]}" "$examples_prefix/bin/threaded-render$suffix" "$work/threaded.mp3" "$work/wave.png" \
    >"$work/threaded.txt" || { cat "$work/threaded.txt" >&2; fail "threaded-render$suffix failed"; }
  grep -q 'sampling' "$work/threaded.txt" || fail "threaded-render$suffix reported no progress"
  grep -q 'samples from decoding, stored in the tag' "$work/threaded.txt" ||
    { cat "$work/threaded.txt" >&2; fail "threaded-render$suffix did not store the samples"; }
  grep -q "samples from the file's tag" "$work/threaded.txt" ||
    { cat "$work/threaded.txt" >&2; fail "threaded-render$suffix did not draw from the tag"; }
  [[ $(head -c 8 "$work/wave.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] \
    || fail "threaded-render$suffix wrote no PNG"
  rm "$work/wave.png"
  printf 'x%.0s' {1..100} >"$work/two.mp3"
  cp "$work/two.mp3" "$work/three.mp3"
  "${clean[@]}" "$examples_prefix/bin/thumb-database$suffix" "$work/examples.db" "$work/two.mp3" \
    "$work/three.mp3" >"$work/db.txt" || { cat "$work/db.txt" >&2; fail "thumb-database$suffix failed"; }
  rm "$work/three.mp3"
  "${clean[@]}" "$examples_prefix/bin/thumb-database$suffix" "$work/examples.db" "$work/two.mp3" \
    >"$work/db2.txt" || { cat "$work/db2.txt" >&2; fail "thumb-database$suffix failed again"; }
  grep -q '^2 entries:' "$work/db.txt" && grep -q "read $work/two.mp3: \"data of $work/two.mp3\"" "$work/db.txt" &&
    grep -q '^pruned 1 entries' "$work/db2.txt" && grep -q '^0 entries left' "$work/db2.txt" ||
    { cat "$work/db.txt" "$work/db2.txt" >&2; fail "thumb-database$suffix did not do its work"; }
  rm -f "$work/examples.db"
done
echo "examples: built against $prefix and run from $examples_prefix/bin"
