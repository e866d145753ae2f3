#!/usr/bin/env bash
# Checks the package scripts/package.sh built: what it holds, lintian, the
# desktop entry, the metainfo and the manual pages. Then, as root, installs
# it, tries the installed programs and completions, removes it, and checks
# that nothing of it is left.
#   scripts/check-package.sh
#   VORNIX_BUILD_DIR=build-pkg scripts/check-package.sh    another build tree
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "check-package.sh: $*" >&2
  exit 1
}
step() { printf '\n== %s\n' "$*"; }

build=${VORNIX_BUILD_DIR:-build}
debs=("$build"/vornix_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "want one $build/vornix_*.deb: run scripts/package.sh"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The checks below look at the files as the package ships them.
dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root

step "dpkg-deb -I $deb"
dpkg-deb -I "$deb"
step "dpkg-deb -c $deb"
listing=$(dpkg-deb -c "$deb")
echo "$listing"

step "contents"
# Every file the package must hold, and nothing else: a new file is added here
# on purpose, not slipped in by an install rule.
expected=(
  /usr/bin/vornix
  /usr/bin/vornix-cli
  /usr/share/applications/dev.vornix.vornix.desktop
  /usr/share/icons/hicolor/scalable/apps/dev.vornix.vornix.svg
  /usr/share/metainfo/dev.vornix.vornix.metainfo.xml
  /usr/share/man/man1/vornix.1.gz
  /usr/share/man/man1/vornix-cli.1.gz
  /usr/share/bash-completion/completions/vornix-cli
  /usr/share/zsh/vendor-completions/_vornix-cli
  /usr/share/fish/vendor_completions.d/vornix-cli.fish
  /usr/share/doc/vornix/copyright
  /usr/share/doc/vornix/changelog.gz
)
for size in 16 24 32 48 64 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/dev.vornix.vornix.png")
done
# Column 6 of a listing line is the path, as ./usr/...; directories end in /.
mapfile -t shipped < <(awk '$6 !~ /\/$/ { sub(/^\./, "", $6); print $6 }' <<<"$listing" | sort)
mapfile -t wanted < <(printf '%s\n' "${expected[@]}" | sort)
missing=$(comm -13 <(printf '%s\n' "${shipped[@]}") <(printf '%s\n' "${wanted[@]}"))
extra=$(comm -23 <(printf '%s\n' "${shipped[@]}") <(printf '%s\n' "${wanted[@]}"))
[[ -z $missing ]] || fail "missing from the package: $missing"
[[ -z $extra ]] || fail "not expected in the package: $extra"
echo "all ${#expected[@]} files, nothing else"

step "versions"
# The version is CMake's; the changelog and the metainfo must name it, with
# the same day, and the programs must report it.
zcat "$root/usr/share/doc/vornix/changelog.gz" >"$scratch/changelog"
changelog_version=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)
changelog_day=$(date -u -d "$(dpkg-parsechangelog -l "$scratch/changelog" -S Date)" +%F)
release=$(grep -o '<release version="[^"]*" date="[^"]*"' "$root/usr/share/metainfo/dev.vornix.vornix.metainfo.xml" | head -n1)
[[ $changelog_version == "$version" ]] || fail "changelog names $changelog_version, the package $version"
[[ $release == "<release version=\"$version\" date=\"$changelog_day\"" ]] ||
  fail "metainfo's latest release is [$release], the changelog's $version of $changelog_day"
cli_version=$("$root/usr/bin/vornix-cli" --version)
[[ $cli_version == *" $version" ]] || fail "vornix-cli --version says [$cli_version], the package $version"
echo "$version of $changelog_day everywhere"

step "lintian"
# Errors fail the check; warnings and notes are shown. (lintian's exit status
# follows its errors, which are judged from the output instead.)
report=$(lintian --tag-display-limit 0 --display-info "$deb" 2>&1) || true
[[ -z $report ]] || echo "$report"
if grep -q '^E: ' <<<"$report"; then fail "lintian found errors"; fi
echo "no errors"

step "desktop-file-validate"
desktop_report=$(desktop-file-validate "$root/usr/share/applications/dev.vornix.vornix.desktop" 2>&1) ||
  fail "desktop entry: $desktop_report"
[[ -z $desktop_report ]] || fail "desktop entry: $desktop_report"
echo "clean"

step "appstreamcli validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/dev.vornix.vornix.metainfo.xml" ||
  fail "the metainfo does not validate"

step "man --warnings"
for page in vornix vornix-cli; do
  man_report=$(man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z $man_report ]] || fail "$page(1): $man_report"
  echo "$page(1): clean"
done

step "syntax"
# Each completion in its own shell, where that shell is here; shellcheck, where
# it is installed, for the bash one and the packaging scripts.
if command -v zsh >/dev/null; then zsh -n data/completions/_vornix-cli && echo "zsh: ok"; fi
if command -v fish >/dev/null; then fish --no-execute data/completions/vornix-cli.fish && echo "fish: ok"; fi
bash -n data/completions/vornix-cli.bash && echo "bash: ok"
if command -v shellcheck >/dev/null; then
  shellcheck scripts/package.sh scripts/check-package.sh &&
    shellcheck -s bash data/completions/vornix-cli.bash && echo "shellcheck: ok"
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "skipping install checks: not root"
  exit 0
fi

installed() { dpkg-query -W -f='${Status}' vornix 2>/dev/null | grep -q '^install ok installed$'; }

step "install"
export DEBIAN_FRONTEND=noninteractive
if installed; then
  echo "removing the vornix installed before this check"
  apt-get remove -y -qq vornix >/dev/null
fi
# Whatever the install brings besides vornix goes again at the end, so the
# machine is left as it was found.
dpkg-query -W -f='${Package}\n' | sort >"$scratch/before"
cleanup() {
  local brought
  mapfile -t brought < <(dpkg-query -W -f='${Package}\n' | sort | comm -13 "$scratch/before" -)
  if [[ ${#brought[@]} -gt 0 ]]; then apt-get remove -y -qq "${brought[@]}" >/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
apt-get install -y -qq --no-install-recommends "$(realpath "$deb")" >/dev/null
installed || fail "vornix is not installed after apt-get install"
pulled=$(dpkg-query -W -f='${Package}\n' | sort | comm -13 "$scratch/before" - | tr '\n' ' ')
echo "installed: $pulled"

step "installed programs"
vornix-cli --version
man -w vornix
man -w vornix-cli

step "completions"
# LINE|WORD|how: the completion of LINE's last word is WORD exactly, or
# holds WORD among others.
cases=(
  "vornix-cli cl|clean|exact"
  "vornix-cli scan --|--json|holds"
  "vornix-cli scan --app|--apparent-size|exact"
  "vornix-cli clean --dr|--dry-run|exact"
  "vornix-cli invoke del|delete_dirs|exact"
  "vornix-cli help ta|targets|exact"
  "vornix-cli res|restore|exact"
  "vornix-cli purge --y|--yes|exact"
  "vornix-cli invoke pur|purge|exact"
)

# Prints the candidates bash offers for LINE, one a line, as on pressing Tab.
bash_complete() {
  bash --norc --noprofile -c '
    if [[ -r /usr/share/bash-completion/bash_completion ]]; then
      source /usr/share/bash-completion/bash_completion
    fi
    source /usr/share/bash-completion/completions/vornix-cli
    read -ra COMP_WORDS <<<"$1"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$1
    COMP_POINT=${#1}
    func=$(complete -p vornix-cli | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
    "$func" vornix-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"
  ' bash "$1"
}

# Prints the candidates fish offers for LINE, one a line. fish as it comes
# (--no-config would drop the vendor completions too), but without the user's
# configuration.
# shellcheck disable=SC2016 # $argv is fish's, expanded by fish
fish_complete() {
  XDG_CONFIG_HOME=$scratch/fish-config XDG_DATA_HOME=$scratch/fish-data \
    fish -c 'complete -C $argv[1]' "$1" | cut -f1
}

# Prints zsh's command line after LINE and one Tab, typed into an interactive
# zsh on a pseudo-terminal (zsh completes only inside its line editor).
cat >"$scratch/tab.zsh" <<'EOF'
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z 'autoload -Uz compinit; compinit -u -D'
# Ctrl-X prints the line between markers, built so that the echo of this very
# definition does not match them, and ends the shell.
zpty -w z 'show() { local m=@; print -r -- "${m}${m}[${BUFFER}]${m}${m}"; exit }; zle -N show; bindkey "^X" show; bindkey "^I" complete-word'
zpty -w -n z "$1"$'\t\x18'
zpty -r z out '*@@\[*\]@@*'
print -r -- "${${out##*@@\[}%%\]@@*}"
zpty -d z
EOF
# timeout is a safety net: a zsh that never answers must not hang the check.
zsh_line_after_tab() { timeout 60 zsh -f "$scratch/tab.zsh" "$1"; }

shells=(bash)
for shell in fish zsh; do
  if command -v "$shell" >/dev/null; then shells+=("$shell"); else echo "$shell not installed: its completion is only shipped"; fi
done
for case in "${cases[@]}"; do
  IFS='|' read -r line word how <<<"$case"
  for shell in "${shells[@]}"; do
    if [[ $shell == zsh ]]; then
      # zsh's line shows only a unique completion.
      [[ $how == exact ]] || continue
      got=$(zsh_line_after_tab "$line")
      [[ $got == "${line% *} $word " ]] || fail "zsh: [$line] became [$got], not [${line% *} $word ]"
    else
      got=$("${shell}_complete" "$line")
      if [[ $how == exact ]]; then
        [[ $got == "$word" ]] || fail "$shell: [$line] offers [${got//$'\n'/ }], not just $word"
      else
        grep -qxF -- "$word" <<<"$got" || fail "$shell: [$line] offers [${got//$'\n'/ }], without $word"
      fi
    fi
    echo "$shell: [$line] -> $word"
  done
done

step "remove"
apt-get remove -y -qq vornix >/dev/null
! installed || fail "dpkg still has vornix installed"
# Files go with the package; a directory may stay only while another package
# owns it or it holds something else.
while read -r path; do
  if [[ $path == */ ]]; then
    dir=${path%/}
    [[ -d $dir ]] || continue
    [[ -n $(ls -A "$dir") ]] || dpkg -S "$dir" >/dev/null 2>&1 || fail "$dir stayed behind, empty and unowned"
  elif [[ -e $path || -L $path ]]; then
    fail "$path stayed behind"
  fi
done < <(awk '{ sub(/^\./, "", $6); print $6 }' <<<"$listing" | grep -vx '/')
[[ ! -e /usr/share/doc/vornix ]] || fail "/usr/share/doc/vornix stayed behind"
echo "nothing of vornix is left"
