#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Doxygen input filter: the headers' line comments are their documentation.
# - The comment block at the top of a header (before a blank line) documents
#   the file, so its free functions and constants are in the reference too.
# - A comment line before a declaration becomes "///", a comment after one
#   on the same line (or after a #define) "///<".
# - A comment over a run of one-line declarations (constants, prototypes,
#   macros) documents each of them that has no comment of its own: the run
#   becomes a member group.
# Only the reference sees this; the headers stay as they are (warnings may
# name a line or two below the header's own).
exec awk '
function isComment(line) { return line ~ /^[[:space:]]*\/\// }
function isBlank(line) { return line ~ /^[[:space:]]*$/ }
function oneLineDecl(line) {
    if (isComment(line) || isBlank(line)) return 0
    if (line ~ /^#define /) return 1
    return line ~ /;[[:space:]]*(\/\/.*)?$/ && line !~ /^[[:space:]]*(public|private|protected):/ &&
           line !~ /^[[:space:]]*[}]/
}
function doc(line,    indent, rest) {
    if (line ~ /^[[:space:]]*\/\/\// || line ~ /SPDX-License-Identifier/) return line
    if (isComment(line)) {
        match(line, /^[[:space:]]*/)
        indent = substr(line, 1, RLENGTH)
        rest = substr(line, RLENGTH + 3)
        sub(/^ /, "", rest)
        return indent "/// " rest
    }
    if (line ~ /[;,{}][[:space:]]*\/\/ / || line ~ /^#define .*\/\/ /)
        sub(/[[:space:]]*\/\/ /, " ///< ", line)
    return line
}
{ lines[NR] = $0 }
END {
    i = 1
    while (i <= NR && (lines[i] ~ /^#pragma/ || lines[i] ~ /SPDX-License-Identifier/ ||
                       isBlank(lines[i]))) i++
    j = i
    while (j <= NR && isComment(lines[j])) j++
    fileBlock = j > i && (j > NR || isBlank(lines[j]))
    if (!fileBlock) print "/// \\file\n"
    closeAt = 0
    for (k = 1; k <= NR; k++) {
        if (fileBlock && k == i) print "/// \\file"
        if (!(fileBlock && k >= i && k < j) && closeAt == 0 && isComment(lines[k]) &&
            !isComment(lines[k - 1]) && lines[k] !~ /@[{}]|SPDX-License-Identifier/) {
            # A comment block, then how many one-line declarations?
            c = k
            while (c <= NR && isComment(lines[c])) c++
            e = c
            while (e <= NR && oneLineDecl(lines[e])) e++
            if (e - c >= 2) {
                match(lines[k], /^[[:space:]]*/)
                print substr(lines[k], 1, RLENGTH) "///@{"
                closeAt = e
            }
        }
        if (closeAt != 0 && k == closeAt) {
            match(lines[k - 1], /^[[:space:]]*/)
            print substr(lines[k - 1], 1, RLENGTH) "///@}"
            closeAt = 0
        }
        print doc(lines[k])
    }
    if (closeAt != 0) print "///@}"
}' "$1"
