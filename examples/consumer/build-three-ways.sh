#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Builds the consumer project the ways an embedding project uses Ravlo and
# runs it: against the installed PREFIX with COMPONENTS, against the build
# tree BUILD_DIR, and with SOURCE_DIR added by add_subdirectory. Then asks
# the installed package for a component it lacks, which must fail naming it.
#   examples/consumer/build-three-ways.sh PREFIX BUILD_DIR SOURCE_DIR
set -euo pipefail
prefix=$1
build=$2
source=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step() { echo "-- $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }
# The consumer's own compiler settings: none beyond what the targets ask for.
configure() { cmake -S "$here" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >"$work/log" 2>&1; }
build_and_run() {
  cmake --build "$1" --target consumer >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "$2"; }
  "$1/consumer" | grep -q 'one frame TXXX' || fail "$2: the program did not run"
}

step "consumer against the installed package, with COMPONENTS"
configure -B "$work/installed" -DCMAKE_PREFIX_PATH="$prefix" || { cat "$work/log" >&2; fail configure; }
build_and_run "$work/installed" "against $prefix"
grep -q -- '-std=c++20\|-std=gnu++20' "$work/installed/build.ninja" ||
  fail "the package's targets did not ask for C++20"

step "consumer against the build tree $build"
configure -B "$work/tree" -DCMAKE_PREFIX_PATH="$build" || { cat "$work/log" >&2; fail configure; }
grep -q "$build/include" "$work/tree/build.ninja" || fail "the build tree's targets were not used"
build_and_run "$work/tree" "against the build tree"

step "consumer with add_subdirectory($source)"
configure -B "$work/subdirectory" -DRAVLO_SOURCE_DIR="$source" ||
  { cat "$work/log" >&2; fail configure; }
build_and_run "$work/subdirectory" "with add_subdirectory"

step "an unknown component is named"
mkdir "$work/unknown"
cat >"$work/unknown/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(Unknown LANGUAGES C CXX)
find_package(Ravlo REQUIRED COMPONENTS tags no_such_part)
CMAKE
if cmake -S "$work/unknown" -B "$work/unknown/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/log" 2>&1; then
  fail "an unknown component was accepted"
fi
grep -q 'no component no_such_part' "$work/log" || { cat "$work/log" >&2; fail "the message does not name it"; }
echo "consumer: built against the package, the build tree and the sources"
