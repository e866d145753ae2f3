#!/usr/bin/env bash
# Page tests: src/ served as it is to Debian's headless Chromium with a scripted bridge.
# Expects `npm ci` and the Debian packages (chromium, fonts) to be installed already.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Two files at a time: each drives its own browser, and most of the time is spent waiting on it.
exec node --test --test-concurrency=2 tests/page/*.test.mjs
