#!/usr/bin/env bash
# The AppStream metadata must pass appstreamcli's validation (without looking
# up URLs on the network); warnings fail it as errors do.
# Usage: appstream_test.sh METAINFO...
set -euo pipefail
if ! command -v appstreamcli >/dev/null; then
    echo "SKIP: appstreamcli (appstream) is not installed"
    exit 77
fi
appstreamcli validate --no-net "$@"
