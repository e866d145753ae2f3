#!/usr/bin/env bash
# Planning a clean of many paths: `vornix-cli clean --dry-run` against a real
# permanent clean's planning alone and against the whole real clean of the
# same paths, each path a small `dist` folder of its own project. Run by hand:
#   bench/clean_plan.sh [PATHS] [WORKDIR]      (default 100000 paths)
# Paths are given relative to WORKDIR, with a stack limit that lets 100,000
# of them fit in one command line.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target vornix-cli >/dev/null
cli=$PWD/build/vornix-cli
n=${1:-100000}
work=${2:-$(mktemp -d /tmp/vornix-plan-XXXXXX)}
mkdir -p "$work"
cd "$work"

make_tree() {
  [[ -d t/p999 ]] && return
  rm -rf t
  python3 - "$n" <<'PY'
import os, sys
n = int(sys.argv[1])
for i in range(n):
    d = f"t/p{i % 1000}/q{i // 1000}/dist"
    os.makedirs(d)
    with open(d + "/a.js", "wb") as f:
        f.write(b"x" * 100)
PY
}
paths() { python3 -c "import sys; n=int(sys.argv[1]); print('\n'.join(f't/p{i % 1000}/q{i // 1000}/dist' for i in range(n)))" "$n"; }

ulimit -s 65536  # the room for arguments is a quarter of it
make_tree
mapfile -t list < <(paths)
sync
echo "dry run of ${#list[@]} paths:"
/usr/bin/time -f '  %e s, peak RSS %M KiB' "$cli" clean --dry-run --permanent -- "${list[@]}" >/dev/null 2>"$work/dry.err" || true
tail -1 "$work/dry.err"
echo "a real clean's planning alone (it resolves and judges every path, then stops short of asking: no terminal, no --yes):"
/usr/bin/time -f '  %e s, peak RSS %M KiB' "$cli" clean --permanent -- "${list[@]}" >/dev/null 2>"$work/plan.err" </dev/null || true
tail -1 "$work/plan.err"
echo "real permanent clean of the same paths (planning and removal):"
/usr/bin/time -f '  %e s, peak RSS %M KiB' "$cli" clean --yes --permanent -- "${list[@]}" >/dev/null 2>"$work/real.err" || true
tail -1 "$work/real.err"
rm -rf t  # what the clean left
