#!/usr/bin/env bash
# Builds everything and runs every test: C++ tests under ASan+UBSan, the page
# tests in headless Chromium, the end-to-end tests in the real window, and the
# Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
npm ci --no-audit --no-fund --loglevel=error

cmake --preset default >/dev/null
cmake --build --preset default
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

for suite in tests/page/run.sh tests/e2e/run.sh; do
  if [[ -x "$suite" ]]; then "$suite"; fi
done

# Last, the Debian package: built from build/ above, then checked (and, as
# root, installed and removed again).
scripts/package.sh
scripts/check-package.sh
