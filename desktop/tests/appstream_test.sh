#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The AppStream metadata must pass appstreamcli's validation (without looking
# up URLs on the network), warnings failing it as errors do: each file on its
# own, and installed (the "ravlo" component into a scratch prefix), where the
# menu entry each one launches must lie beside it.
# Usage: appstream_test.sh BUILD_DIR SCRATCH METAINFO...
set -euo pipefail
build=$1 scratch=$2
shift 2
if ! command -v appstreamcli >/dev/null; then
    echo "FAIL: appstreamcli (appstream) is not installed (scripts/install-deps installs it)" >&2
    exit 1
fi
appstreamcli validate --no-net "$@"
rm -rf "$scratch"
"${CMAKE:-cmake}" --install "$build" --component ravlo --prefix "$scratch" >/dev/null
appstreamcli validate-tree --no-net "$scratch"
rm -rf "$scratch"
