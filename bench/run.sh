#!/usr/bin/env bash
# Scan benchmark: vornix-cli against du, ncdu, gdu and a minimal C walker on
# generated trees, warm cache. Run by hand on a quiet machine:
#   bench/run.sh [WORKDIR]     (trees go to WORKDIR, default a temp folder)
# Prints the tables that bench/README.md records.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --bench
cmake --preset default -DVORNIX_BENCH=ON >/dev/null
cmake --build --preset default --target vornix-cli discover_only >/dev/null

work=${1:-$(mktemp -d /tmp/vornix-bench-XXXXXX)}
mkdir -p "$work"
gen=../shared/bench/make_tree.py
cli=$PWD/build/vornix-cli
gcc -O2 -pthread bench/cwalk.c -o "$work/cwalk"

tree() {  # scale -> path, generated once
  local dir="$work/tree-$1"
  [[ -d "$dir" ]] || python3 "$gen" --root "$dir" --scale "$1" --manifest "$dir.manifest" >&2
  echo "$dir"
}

scan() { "$cli" scan "$1" --json; }

# The scan's bytes per folder must equal the generator's manifest.
check_manifest() {
  scan "$1" | python3 -c '
import json, sys
report = json.load(sys.stdin)
got = {d["path"]: d["bytes"] for d in report["dirs"]}
bad = 0
for line in open(sys.argv[1]):
    size, path = line.rstrip("\n").split("\t", 1)
    if got.get(path) != int(size):
        bad += 1
        print("MISMATCH", path, got.get(path), size)
print(f"manifest: {sum(1 for _ in open(sys.argv[1]))} folders checked, {bad} mismatches")
sys.exit(1 if bad else 0)' "$1.manifest"
}

rss() {  # peak RSS in KiB of a command
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'
}

t1=$(tree ${BENCH_SCALE:-1})
check_manifest "$t1"
echo
echo "== full scan, scale 1, warm cache =="
hyperfine -N --warmup 2 --runs 10 --export-json "$work/full.json" \
  -n vornix "$cli scan $t1 --json" \
  -n cwalk "$work/cwalk $t1" \
  -n du "du -sb $t1" \
  -n ncdu "ncdu -0 -o /dev/null $t1" \
  -n gdu "gdu -n -p -c $t1" >/dev/null
python3 - "$work/full.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
base = r["vornix"]["median"]
print(f"{'tool':8} {'median s':>9} {'vornix/tool':>12}")
for name, x in r.items():
    print(f"{name:8} {x['median']:9.3f} {base / x['median']:12.2f}")
PY
echo
echo "peak RSS (KiB): vornix $(rss "$cli" scan "$t1" --json)" \
  "du $(rss du -sb "$t1") ncdu $(rss ncdu -0 -o /dev/null "$t1") gdu $(rss gdu -n -p -c "$t1")"

echo
echo "== a real repository: 10,000 tracked files, 40 found folders =="
# The same files twice: once a git repository (packed, as a used one is), once
# without .git; the difference is what reading the index and the repository's
# own files costs a scan.
repo="$work/repo-10k"
if [[ ! -d "$repo/.git" ]]; then
  python3 - "$repo" <<'PY'
import os, sys
root = sys.argv[1]
for p in range(20):
    proj = os.path.join(root, f"pkg{p:02}")
    for d in range(10):
        for f in range(50):
            path = os.path.join(proj, "src", f"m{d}", f"f{f}.ts")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as fh:
                fh.write(f"export const v = {p * 1000 + d * 50 + f};\n")
    with open(os.path.join(proj, "package.json"), "w") as fh:
        fh.write("{}\n")
    for found in ("node_modules/dep", "dist"):
        os.makedirs(os.path.join(proj, found), exist_ok=True)
        with open(os.path.join(proj, found, "index.js"), "w") as fh:
            fh.write("//\n")
PY
  printf 'node_modules/\ndist/\n' >"$repo/.gitignore"
  git -C "$repo" -c init.defaultBranch=main init -q
  git -C "$repo" add -A
  git -C "$repo" -c gc.auto=0 -c user.name=bench -c user.email=bench@localhost commit -qm tree
  git -C "$repo" gc -q
  rm -rf "$repo-plain" && cp -a "$repo" "$repo-plain" && rm -rf "$repo-plain/.git"
fi
echo "tracked files: $(git -C "$repo" ls-files | wc -l)"
hyperfine -N --warmup 2 --runs 15 \
  -n "with .git" "$cli scan $repo --json" \
  -n "without" "$cli scan $repo-plain --json" 2>&1 | grep -E 'Time|±|^Benchmark|faster'

echo
echo "== discovery only (the folders found, printed), scale 1 =="
names=$("$cli" targets | sed 's/\./\\./g' | paste -sd'|')
hyperfine -N --warmup 2 --runs 10 \
  -n "vornix discovery" "$PWD/build/bench/discover_only $t1" \
  -n "fdfind --prune" "fdfind -s -HI -t d --prune ^($names)\$ $t1" 2>&1 | grep -E 'Time|±|^Benchmark'

echo
echo "== cost per entry across scales =="
for s in 0.1 1 3; do
  t=$(tree "$s")
  entries=$(find "$t" | wc -l)
  hyperfine -N --warmup 1 --runs 5 --export-json "$work/s$s.json" \
    "$cli scan $t --json" >/dev/null
  python3 - "$work/s$s.json" "$s" "$entries" <<'PY'
import json, sys
m = json.load(open(sys.argv[1]))["results"][0]["median"]
print(f"scale {sys.argv[2]:>4}: {int(sys.argv[3]):>9} entries  {m:7.3f} s  {m / int(sys.argv[3]) * 1e9:6.0f} ns/entry")
PY
done
