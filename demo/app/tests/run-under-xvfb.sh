#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Starts RavloDemo under a real X server (xvfb-run) and checks that its
# window opens, stays up, and that the program ends cleanly when the window
# is closed the way a window manager closes it.
# Usage: PYTHONPATH=scripts run-under-xvfb.sh <path to RavloDemo> [audio file]
# (PYTHONPATH names the folder of the window helpers, x11window.py.)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# The preset sample copy goes into a data folder of this run's own.
XDG_DATA_HOME=$(mktemp -d)
export XDG_DATA_HOME
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1024x768x24" /usr/bin/python3 "$here/xvfb-check.py" "$@"
