#!/usr/bin/env bash
# Builds Vornix and starts its window; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec build/vornix "$@"
