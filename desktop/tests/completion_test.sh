#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Drives ravlo's bash completion as bash does on Tab: sources the script, sets
# COMP_WORDS and COMP_CWORD, calls the function and reads COMPREPLY.
# Also holds the script to the program: each command's options are the ones
# its --help lists, and the audio extensions offered are exactly those
# `ravlo render` takes from a folder.
# With a build folder, it also installs the "ravlo" component into a scratch
# prefix and checks that bash-completion's loader finds the script there by
# the command's name, as it does on Tab.
# Usage: completion_test.sh COMPLETION_SCRIPT RAVLO SCRATCH [BUILD_DIR]
set -uo pipefail
script=$1 ravlo=$(realpath "$2") scratch=$3 build=${4:-}

# shellcheck source=/dev/null
source "$script"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The sorted replies for a command line whose last word is being completed.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _ravlo
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' '
}

rm -rf "$scratch"
mkdir -p "$scratch/music/Album" "$scratch/music/notes"
cd "$scratch/music" || exit 1
touch song.mp3 Second.MP3 live.flac readme.txt cover.jpg noext "with space.mp3" Album/01.mp3

# Command line | expected replies (sorted, blank separated)
cases=(
    "ravlo ren|render"
    "ravlo |db render samples tag"
    "ravlo --v|--version"
    "ravlo tag |--help delete dump save set"
    "ravlo tag s|save set"
    "ravlo db |--help add delete list prune read"
    "ravlo render |Album Second.MP3 live.flac notes song.mp3 with space.mp3"
    "ravlo render s|song.mp3"
    "ravlo render Album/|Album/01.mp3"
    "ravlo samples l|live.flac"
    "ravlo render song.mp3 --out-dir |Album notes"
    "ravlo render song.mp3 --base c|cover.jpg"
    "ravlo tag dump r|readme.txt"
    "ravlo tag dump n|noext notes"
    "ravlo samples song.mp3 --format |dat json raw"
    "ravlo samples song.mp3 --bits |16 8"
    "ravlo tag save song.mp3 --version |3 4"
    "ravlo tag save song.mp3 --padding-mode |0 1 2"
    "ravlo render song.mp3 --jobs |"
    "ravlo render --out-dir waves --sk|--skip-existing"
    "ravlo db add t.db song.mp3 --data-file p|"
    "ravlo render song.mp3 --out-dir =|Album notes"
    "ravlo render song.mp3 --out-dir = |Album notes"
    "ravlo render song.mp3 --out-dir = A|Album"
    "ravlo samples song.mp3 --format = d|dat"
)
for entry in "${cases[@]}"; do
    line=${entry%%|*} expected=${entry#*|}
    read -ra words <<<"$line"
    [[ $line == *" " ]] && words+=("")
    got=$(complete_words "${words[@]}")
    [[ $got == "$expected" ]] || fail "'$line<TAB>' gave '$got', expected '$expected'"
done

# Every command's options, against the long options its --help lists.
for command in "tag dump" "tag set" "tag delete" "tag save" "db list" "db add" "db read" "db delete" "db prune" \
    samples render; do
    read -ra words <<<"ravlo $command --"
    got=$(complete_words "${words[@]}")
    # The option column of --help: lines starting with blanks and a dash.
    expected=$("$ravlo" $command --help | grep -E '^\s+-' | awk '{print $1}' | tr ',' '\n' |
        grep -E '^--' | sed 's/[:=].*//' | LC_ALL=C sort -u | paste -sd' ')
    [[ $got == "$expected" ]] || fail "'ravlo $command --<TAB>' gave '$got', --help lists '$expected'"
done

# The extensions offered are the ones a folder walk takes: empty files of
# every offered extension and of some others go through `ravlo render`, and
# exactly the offered ones are tried (and fail, being empty).
mkdir "$scratch/kinds"
read -ra offered <<<"$_ravlo_audio_extensions"
others=(txt jpg png cue m3u log nfo pdf mid dsf tta mka webm amr)
for extension in "${offered[@]}" "${others[@]}"; do
    touch "$scratch/kinds/x.$extension"
done
tried=$(cd "$scratch" && "$ravlo" render kinds --out-dir out 2>&1 |
    sed -n 's/^failed kinds\/x\.\([^:]*\):.*/\1/p' | LC_ALL=C sort | paste -sd' ')
wanted=$(printf '%s\n' "${offered[@]}" | LC_ALL=C sort | paste -sd' ')
[[ $tried == "$wanted" ]] || fail "ravlo render takes '$tried' from a folder, completion offers '$wanted'"

loader=/usr/share/bash-completion/bash_completion
if [[ -n $build && -f $loader ]]; then
    "${CMAKE:-cmake}" --install "$build" --component ravlo --prefix "$scratch/prefix" >/dev/null
    # A fresh shell, so the function sourced above cannot answer for it.
    loaded=$(XDG_DATA_DIRS="$scratch/prefix/share" bash --norc -c \
        "source $loader; __load_completion ravlo; complete -p ravlo" 2>&1)
    [[ $loaded == *"-F _ravlo ravlo" ]] ||
        fail "bash-completion does not load the installed script: $loaded"
elif [[ -n $build ]]; then
    echo "no $loader: the installed script's loading is not checked"
fi

cd / && rm -rf "$scratch"
((failures == 0)) || exit 1
echo "completion: ${#cases[@]} command lines and every command's options as expected"
