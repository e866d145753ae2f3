#!/usr/bin/env bash
# Scan benchmark: vornix-cli against du, ncdu, gdu and a minimal C walker on
# generated trees; a permanent clean against rm -rf. Run by hand on a quiet
# machine:
#   bench/run.sh [--cold] [WORKDIR]   (trees go to WORKDIR, default a temp folder)
# --cold also scans with the page cache dropped before each run (needs root).
# Prints the tables that bench/README.md records, and every ratio at the end.
set -euo pipefail
cold=0
if [[ "${1:-}" == "--cold" ]]; then
  cold=1
  shift
fi
cd "$(dirname "$0")/.."
scripts/install-deps.sh --bench
cmake --preset default -DVORNIX_BENCH=ON >/dev/null
cmake --build --preset default --target vornix-cli discover_only >/dev/null

work=${1:-$(mktemp -d /tmp/vornix-bench-XXXXXX)}
mkdir -p "$work"
gen=../shared/bench/make_tree.py
cli=$PWD/build/vornix-cli
gcc -O2 -pthread bench/cwalk.c -o "$work/cwalk"
ratios="$work/ratios.txt"
: >"$ratios"
ratio() { printf '%-58s %6.2f   %s\n' "$1" "$2" "$3" >>"$ratios"; }
median() { python3 -c 'import json,sys; r={x["command"]:x["median"] for x in json.load(open(sys.argv[1]))["results"]}; print(r[sys.argv[2]])' "$@"; }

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
ratio "warm scan, scale 1: vornix / C walker (2 threads)" \
  "$(python3 -c "print($(median "$work/full.json" vornix) / $(median "$work/full.json" cwalk))")" "target <= 1.05"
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
echo "== cost per entry and peak RSS across scales =="
for s in 0.1 1 3 10; do
  t=$(tree "$s")
  entries=$(find "$t" | wc -l)
  hyperfine -N --warmup 1 --runs 5 --export-json "$work/s$s.json" \
    "$cli scan $t --json" >/dev/null
  peak=$(rss "$cli" scan "$t" --json)
  python3 - "$work/s$s.json" "$s" "$entries" "$peak" <<'PY'
import json, sys
m = json.load(open(sys.argv[1]))["results"][0]["median"]
print(f"scale {sys.argv[2]:>4}: {int(sys.argv[3]):>9} entries  {m:7.3f} s  {m / int(sys.argv[3]) * 1e9:6.0f} ns/entry  peak RSS {int(sys.argv[4]) / 1024:6.1f} MiB")
PY
  [[ "$s" == 10 ]] && ratio "peak RSS at scale 10, MiB" "$(python3 -c "print($peak / 1024)")" "target <= 32"
done

echo
echo "== permanent clean of a 56,000-entry node_modules, freshly written =="
template="$work/clean-template"
if [[ ! -d "$template" ]]; then
  python3 - "$template/node_modules" <<'PY'
import os, sys
for p in range(700):
    for d in range(7):
        folder = os.path.join(sys.argv[1], f"pkg{p:03}", "lib", f"d{d}")
        os.makedirs(folder, exist_ok=True)
        for f in range(10):
            with open(os.path.join(folder, f"f{f}.js"), "w") as fh:
                fh.write("x" * (100 + f))
    with open(os.path.join(sys.argv[1], f"pkg{p:03}", "package.json"), "w") as fh:
        fh.write("{}")
PY
fi
echo "entries: $(find "$template/node_modules" | wc -l)"
victim="$work/clean-victim"
hyperfine -N --runs 8 --export-json "$work/clean.json" \
  --prepare "bash -c 'rm -rf $victim && cp -a $template $victim'" \
  -n "rm -rf" "rm -rf $victim/node_modules" \
  -n vornix "$cli clean --permanent --yes $victim/node_modules" 2>&1 | grep -E 'Time|±|^Benchmark'
ratio "permanent clean: vornix / rm -rf" \
  "$(python3 -c "print($(median "$work/clean.json" vornix) / $(median "$work/clean.json" "rm -rf"))")" "target <= 0.5"

if ((cold)); then
  echo
  if [[ $(id -u) -ne 0 ]]; then
    echo "skipping the cold-cache scans: dropping the page cache needs root"
  else
    echo "== full scan, scale 1, cold cache (page cache dropped before each run) =="
    drop="sh -c 'sync; echo 3 > /proc/sys/vm/drop_caches'"
    hyperfine -N --runs 6 --prepare "$drop" --export-json "$work/cold.json" \
      -n vornix "$cli scan $t1 --json" \
      -n cwalk-2 "$work/cwalk $t1 2" \
      -n cwalk-8 "$work/cwalk $t1 8" \
      -n cwalk-32 "$work/cwalk $t1 32" \
      -n du "du -sb $t1" 2>&1 | grep -E 'Time|±|^Benchmark'
    python3 - "$work/cold.json" >>"$ratios" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
best = min(v for k, v in r.items() if k.startswith("cwalk"))
print(f"{'cold scan, scale 1: vornix / best C walker':58} {r['vornix'] / best:6.2f}   target <= 0.9")
print(f"{'cold scan, scale 1: vornix / du -sb':58} {r['vornix'] / r['du']:6.2f}   target <= 0.45")
PY
  fi
fi

echo
echo "== every ratio =="
cat "$ratios"
