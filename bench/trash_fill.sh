#!/usr/bin/env bash
# The Trash as it fills: N small folders of one name (node_modules) moved to
# the Trash by `vornix-cli clean --yes` in batches of 1,000, each batch timed,
# then the same tree cleaned permanently. A Trash holding k items of a name
# must not make the next move slower: the last batch against the first.
# Run by hand: bench/trash_fill.sh [N] [WORKDIR]      (default 20000)
# The Trash used is a fresh one (XDG_DATA_HOME in WORKDIR), not the user's.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target vornix-cli >/dev/null
cli=$PWD/build/vornix-cli
n=${1:-20000}
work=${2:-$(mktemp -d /tmp/vornix-trash-XXXXXX)}
mkdir -p "$work"
cd "$work"
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
batch=1000

make_tree() {
  rm -rf t
  python3 - "$n" <<'PY'
import os, sys
n = int(sys.argv[1])
for i in range(n):
    d = f"t/p{i // 100}/q{i % 100}/node_modules"
    os.makedirs(d)
    with open(d + "/index.js", "wb") as f:
        f.write(b"x" * 100)
PY
}
paths() { python3 -c "import sys; a,b=int(sys.argv[1]),int(sys.argv[2]); print('\n'.join(f't/p{i // 100}/q{i % 100}/node_modules' for i in range(a,b)))" "$1" "$2"; }

make_tree
rm -rf data state
sync
echo "moving $n folders named node_modules to the Trash, $batch at a time:"
total=0
for ((start = 0; start < n; start += batch)); do
  mapfile -t list < <(paths "$start" "$((start + batch))")
  t0=$(date +%s.%N)
  "$cli" clean --yes --force -- "${list[@]}" >/dev/null 2>"$work/trash.err" || { tail -3 "$work/trash.err"; exit 1; }
  t1=$(date +%s.%N)
  s=$(python3 -c "print(f'{$t1 - $t0:.3f}')")
  total=$(python3 -c "print(f'{$total + $s:.3f}')")
  printf '  %6d-%6d  %s s\n' "$start" "$((start + batch))" "$s"
done
echo "  all: $total s; the Trash holds $(ls data/Trash/files | wc -l) items"
make_tree
sync
mapfile -t list < <(paths 0 "$n")
ulimit -s 65536
echo "the same tree cleaned permanently:"
/usr/bin/time -f '  %e s, peak RSS %M KiB' "$cli" clean --yes --force --permanent -- "${list[@]}" >/dev/null 2>"$work/perm.err" || true
tail -1 "$work/perm.err"
rm -rf t data state
