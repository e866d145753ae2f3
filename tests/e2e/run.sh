#!/usr/bin/env bash
# End-to-end tests: the real window (build/vornix --automation) on a private
# Xvfb display, driven by WebKitWebDriver. Expects `npm ci` and the build done.
# Screenshots go to tests/out/.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [[ ! -x build/vornix ]]; then
  echo "tests/e2e: build/vornix is missing; build with VORNIX_GUI=ON first" >&2
  exit 1
fi
exec node --test --test-concurrency=1 tests/e2e/*.test.mjs
