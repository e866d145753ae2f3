#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Vornix need.
# Packages already present are skipped; apt runs only when something is missing.
#   scripts/install-deps.sh          build + run + test
#   scripts/install-deps.sh --bench  also the tools the benchmarks compare against
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libtbb-dev nlohmann-json3-dev libbrotli-dev libgit2-dev git
  libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtest-dev googletest dbus-daemon
  librsvg2-bin
  xvfb xauth webkit2gtk-driver chromium fonts-wqy-microhei fonts-noto-color-emoji
  python3
  dpkg-dev lintian desktop-file-utils appstream man-db bash-completion zsh fish
)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(hyperfine ncdu gdu fd-find time linux-perf valgrind)
fi
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
