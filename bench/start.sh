#!/usr/bin/env bash
# Window start: process start to page loaded, the app against the floor (a
# minimal GTK + WebKitGTK window loading a one-line page from a custom
# scheme, build/bench/floor), each quitting once its page has loaded, under
# one Xvfb display with a fresh home each run. Run by hand on a quiet machine:
#   bench/start.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
cmake --preset default -DVORNIX_BENCH=ON >/dev/null
cmake --build --preset default --target vornix floor >/dev/null

display=:97
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
home=$(mktemp -d /tmp/vornix-start-XXXXXX)
trap 'kill $xvfb 2>/dev/null; rm -rf "$home"' EXIT
sleep 1
fresh="rm -rf $home/h && mkdir -p $home/h"
export DISPLAY=$display HOME=$home/h XDG_DATA_HOME=$home/h/data XDG_CACHE_HOME=$home/h/cache \
  XDG_CONFIG_HOME=$home/h/config
hyperfine -N --warmup 2 --runs "$runs" --prepare "sh -c '$fresh'" --export-json "$home/start.json" \
  -n floor "$PWD/build/bench/floor --quit" \
  -n vornix "env VORNIX_QUIT_WHEN_LOADED=1 $PWD/build/vornix" 2>&1 | grep -E 'Time|±|^Benchmark'
python3 - "$home/start.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"start to page loaded (medians): floor {r['floor']*1000:.0f} ms, vornix {r['vornix']*1000:.0f} ms,"
      f" vornix / floor {r['vornix'] / r['floor']:.2f} (target <= 1.2)")
PY
