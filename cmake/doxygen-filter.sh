#!/bin/sh
# Doxygen input filter: the headers' line comments are their documentation.
# A comment line before a declaration becomes "///", a comment after one on
# the same line "///<". Only the reference sees this; the headers stay as
# they are.
exec sed -E -e 's@^([[:space:]]*)// ?@\1/// @' -e 's@([;,{}])[[:space:]]*// ?@\1 ///< @' "$1"
