#!/bin/sh
# SPDX-License-Identifier: MIT
#
# The web players read what `ravlo samples --format dat` writes by default:
# waveform-data.js (the parser peaks.js uses) under node, for a file long
# enough for spectra and for a clip too short for them. The npm packages
# are fetched once into the build tree. Without node, npm (both installed
# by scripts/install-deps) or the network the check fails: a skip would
# leave the players' reading untested without anyone noticing.
# Arguments: RAVLO MODULES_FOLDER SCRATCH_FOLDER
set -u
ravlo=$1
prefix=$2
scratch=$3

fail() {
    echo "FAIL: $1" >&2
    exit 1
}

command -v node >/dev/null 2>&1 || fail "node is not installed (scripts/install-deps installs it)"
command -v ffmpeg >/dev/null 2>&1 || fail "ffmpeg is not installed (scripts/install-deps installs it)"
modules=$prefix/node_modules
if [ ! -f "$modules/waveform-data/package.json" ] || [ ! -f "$modules/peaks.js/package.json" ]; then
    command -v npm >/dev/null 2>&1 || fail "npm is not installed (scripts/install-deps installs it)"
    mkdir -p "$prefix"
    timeout 180 npm install --prefix "$prefix" --no-audit --no-fund --loglevel=error \
        'peaks.js@4' 'waveform-data@4' >"$prefix/npm.log" 2>&1 ||
        fail "npm could not fetch peaks.js and waveform-data (see $prefix/npm.log)"
fi

here=$(dirname "$0")
rm -rf "$scratch" && mkdir -p "$scratch" || exit 1
status=0
# name, seconds, channels, rate, samples per pixel
for row in "song 3.0 2 44100 512" "click 0.15 2 44100 1" "voice 1.5 1 8000 1"; do
    set -- $row
    wav=$scratch/$1.wav
    ffmpeg -nostdin -y -v error -f lavfi -i "sine=frequency=440:sample_rate=$4:duration=$2" \
        -ac "$3" -c:a pcm_s16le "$wav" || exit 1
    "$ravlo" samples "$wav" -o "$scratch/$1.raw" >/dev/null || exit 1
    "$ravlo" samples "$wav" --format dat -o "$scratch/$1.dat" >/dev/null || exit 1
    node "$here/read_dat.cjs" "$modules" "$scratch/$1.dat" "$scratch/$1.raw" "$4" "$5" "$2" ||
        status=1
done
exit $status
