# SPDX-License-Identifier: MIT
#
# bash completion for ravlo: subcommands, their options, and file names.
# Audio file arguments offer only the extensions the audio library decodes
# (the same list `ravlo render` walks folders with), plus folders to descend
# into. Self-contained: it needs nothing from the bash-completion package.

_ravlo_audio_extensions="mp3 mp2 mp1 mpa wav aif aiff aifc flac aac m4a m4b ogg oga opus wma wv ape mpc ac3 mod xm s3m it mptm mtm 669 med okt umx"

# Offers folders and the files whose extension (any case) is in the list $1;
# an empty list offers every file.
_ravlo_files() {
    local extensions=" $1 " cur=$2 entry extension
    local -a entries
    mapfile -t entries < <(compgen -f -- "$cur")
    for entry in "${entries[@]}"; do
        if [[ -d $entry ]]; then
            COMPREPLY+=("$entry")
            continue
        fi
        extension=${entry##*/}
        [[ $extension == *.* ]] || { [[ -z $1 ]] && COMPREPLY+=("$entry"); continue; }
        extension=${extension##*.}
        if [[ -z $1 || $extensions == *" ${extension,,} "* ]]; then
            COMPREPLY+=("$entry")
        fi
    done
}

_ravlo_folders() {
    mapfile -t COMPREPLY < <(compgen -d -- "$1")
}

_ravlo_words() {
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

_ravlo() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    # "--out-dir=wa" reaches us as "--out-dir" "=" "wa" (or "=" itself as
    # the current word): complete the value as after a blank.
    if [[ $cur == = ]]; then
        cur=""
    elif [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    # The subcommand (and the second level under tag and db) are the first
    # words that are not options.
    local command="" action="" word i
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        [[ $word == -* || $word == = ]] && continue
        if [[ -z $command ]]; then
            command=$word
        elif [[ -z $action && ($command == tag || $command == db) ]]; then
            action=$word
        fi
    done

    # Values of the options that take one.
    case $prev in
    -o | --output | --out | --base | --data-file | --thumb-db | --db)
        _ravlo_files "" "$cur"
        return
        ;;
    --out-dir | --data-dir)
        _ravlo_folders "$cur"
        return
        ;;
    --format)
        _ravlo_words "raw dat json" "$cur"
        return
        ;;
    --bits)
        _ravlo_words "8 16" "$cur"
        return
        ;;
    --version)
        if [[ $command == tag ]]; then
            _ravlo_words "3 4" "$cur"
            return
        fi
        ;;
    --padding-mode)
        _ravlo_words "0 1 2" "$cur"
        return
        ;;
    --width | --height | --aa | --left | --right | --name | --ext | -j | --jobs | \
        --max-failures | --max-pixels | --offset | --data-hex | --id | --value1 | --value2 | \
        --threads)
        return
        ;;
    esac

    local options="" files=any
    case $command/$action in
    /)
        if [[ $cur == -* ]]; then
            _ravlo_words "--help --version" "$cur"
        else
            _ravlo_words "tag db samples render" "$cur"
        fi
        return
        ;;
    tag/)
        _ravlo_words "dump set delete save --help" "$cur"
        return
        ;;
    db/)
        _ravlo_words "list add read delete prune --help" "$cur"
        return
        ;;
    tag/dump) options="--offset --json" ;;
    tag/set) options="--data-file --data-hex --compress --unsync" ;;
    tag/delete) options="" ;;
    tag/save) options="--version --tag-unsync --crc --padding-mode --no-safe-save" ;;
    db/list) options="--json" ;;
    db/add) options="--data-file --id --value1 --value2 --no-compress --force" ;;
    db/read) options="--out" ;;
    db/delete | db/prune) options="" ;;
    samples/)
        options="--hex --out --format --bits --json --threads"
        files=audio
        ;;
    render/)
        options="--output --width --height --aa --left --right --base --device-bitmap
            --store-in-tag --use-thumb-db --use-db --store-in-thumb-db --store-in-db
            --thumb-db --db --threaded --threads --stats --out-dir --data-dir --name --ext --jobs
            --skip-existing --null --bits --max-failures --max-pixels"
        files=audio
        ;;
    *) return ;;
    esac

    if [[ $cur == -* ]]; then
        _ravlo_words "$options --help" "$cur"
    elif [[ $files == audio ]]; then
        _ravlo_files "$_ravlo_audio_extensions" "$cur"
    else
        _ravlo_files "" "$cur"
    fi
}

complete -o filenames -F _ravlo ravlo
