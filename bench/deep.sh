#!/usr/bin/env bash
# Depth benchmark: the same entries (20,000 folders, 100,000 files) as a
# 20,000-level chain and as a shallow tree (200 folders of 100 folders), each
# with one target folder at the bottom. The scan should cost about the same
# per entry whatever the depth. Run by hand:
#   bench/deep.sh [WORKDIR] [OTHER_CLI]
# OTHER_CLI, when given, is timed beside build/vornix-cli (e.g. an older build).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --bench
cmake --preset default >/dev/null
cmake --build --preset default --target vornix-cli >/dev/null

work=${1:-$(mktemp -d /tmp/vornix-deep-XXXXXX)}
other=${2:-}
mkdir -p "$work"
cli=$PWD/build/vornix-cli

# make_tree DIR LEVELS FILES: a chain of LEVELS folders (one "d" inside the
# other) holding FILES files in all, with node_modules/x at the bottom;
# LEVELS=1 puts the same folders and files two levels deep instead.
make_tree() {
  [[ -d "$1" ]] && return
  python3 - "$@" <<'PY'
import os, sys
root, levels, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(root)
fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
def touch(dirfd, name, size=10):
    f = os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=dirfd)
    os.ftruncate(f, size)
    os.close(f)
if levels > 1:
    per = files // levels
    for i in range(levels):
        for j in range(per):
            touch(fd, f"f{j}")
        os.mkdir("d", dir_fd=fd)
        nxt = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = nxt
else:
    for i in range(200):
        os.mkdir(f"d{i}", dir_fd=fd)
        sub = os.open(f"d{i}", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        for k in range(100):
            os.mkdir(f"e{k}", dir_fd=sub)
            leaf = os.open(f"e{k}", os.O_RDONLY | os.O_DIRECTORY, dir_fd=sub)
            for j in range(files // 20000):
                touch(leaf, f"f{j}")
            os.close(leaf)
        os.close(sub)
os.mkdir("node_modules", dir_fd=fd)
nm = os.open("node_modules", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
touch(nm, "x", 1234)
os.close(nm)
os.close(fd)
PY
}

make_tree "$work/deep" 20000 100000
make_tree "$work/shallow" 1 100000

for t in deep shallow; do
  "$cli" scan "$work/$t" --json | python3 -c '
import json, sys
r = json.load(sys.stdin)
d = r["dirs"]
assert len(d) == 1 and d[0]["bytes"] == 1234 and "unread" not in r, r
print(sys.argv[1], "found", d[0]["kind"], "project", d[0]["project"])' "$t"
done

args=(-n "deep" "$cli scan $work/deep --json" -n "shallow" "$cli scan $work/shallow --json")
if [[ -n "$other" ]]; then
  args+=(-n "deep (other)" "$other scan $work/deep --json" -n "shallow (other)" "$other scan $work/shallow --json")
fi
hyperfine -N --warmup 1 --runs 5 --export-json "$work/deep.json" "${args[@]}" >/dev/null
python3 - "$work/deep.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
for name, x in r.items():
    print(f"{name:16} {x['median']:8.3f} s")
print(f"deep / shallow: {r['deep']['median'] / r['shallow']['median']:.2f}")
PY
