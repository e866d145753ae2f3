#!/usr/bin/env bash
# Page tests: src/ served as it is to Debian's headless Chromium with a scripted bridge.
# Expects `npm ci` and the Debian packages (chromium, fonts) to be installed already.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node --test tests/page/*.test.mjs
