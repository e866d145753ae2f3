#!/usr/bin/env bash
# Builds the Debian package of Vornix, build/vornix_<version>_<arch>.deb, from
# what `cmake --install` places. It reuses the build tree (preset `default`)
# and builds only the two programs, so on a built tree it takes seconds.
#   scripts/package.sh
#   VORNIX_BUILD_DIR=build-pkg scripts/package.sh    another build tree
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VORNIX_BUILD_DIR:-build}
[[ -f $build/CMakeCache.txt ]] || cmake --preset default -B "$build" >/dev/null
# The window is part of the package: a tree configured without it won't do.
if ! grep -q '^VORNIX_GUI:BOOL=ON$' "$build/CMakeCache.txt"; then
  echo "package.sh: $build is configured with VORNIX_GUI off; the package needs the window" >&2
  exit 1
fi
# Also configures again when a CMakeLists.txt changed, which refreshes the cache read below.
cmake --build "$build" --target vornix vornix-cli

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
# The changelog is written by hand: it must speak of the version being packaged.
changelog_version=$(dpkg-parsechangelog -l data/debian/changelog -S Version)
if [[ $changelog_version != "$version" ]]; then
  echo "package.sh: data/debian/changelog's latest entry is $changelog_version but the project is $version; add an entry" >&2
  exit 1
fi

stage=$(realpath -m "$build/deb-root")
deb=$build/vornix_${version}_${arch}.deb
# From scratch each time, so nothing from an earlier run lingers in the package.
rm -rf "$stage"
rm -f "$build"/vornix_*.deb
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null

# As Debian's own packages are: binaries stripped, pages and changelog
# compressed without a timestamp, permissions plain.
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage"/usr/bin/*
gzip -9n "$stage"/usr/share/man/man1/*.1 "$stage"/usr/share/doc/vornix/changelog
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage"/usr/bin/*

# Depends: the packages of the shared libraries the binaries load.
# dpkg-shlibdeps wants a debian/control around it (a throwaway one will do)
# and finds the package's root by its DEBIAN folder.
mkdir "$stage/DEBIAN"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/debian"
printf 'Source: vornix\n\nPackage: vornix\nArchitecture: any\n' >"$scratch/debian/control"
depends=$(cd "$scratch" && dpkg-shlibdeps -O "$stage"/usr/bin/*)
depends=${depends#shlibs:Depends=}

installed_size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
# Recommends: the page draws its logo and status marks with colour emoji.
cat >"$stage/DEBIAN/control" <<EOF
Package: vornix
Version: $version
Architecture: $arch
Maintainer: Vornix developers <dev@vornix.dev>
Installed-Size: $installed_size
Depends: $depends
Recommends: fonts-noto-color-emoji
Section: utils
Priority: optional
Homepage: https://vornix.dev
Description: find and clean regenerable build, dependency and cache folders
 Vornix gives developers their disk back. Pick the folder that holds your
 code: Vornix finds every folder a tool can regenerate (node_modules, target,
 dist, build, __pycache__, .venv and more), measures each one on all cores,
 attributes it to its project and says when that project was last worked on.
 It warns where git tracks files inside a folder or where installer and
 release files sit inside, and moves the folders you tick to the Trash, or
 deletes them permanently. Symbolic links are never followed and nothing but
 the chosen folders is ever touched.
 .
 The package holds the window (vornix, GTK 3 and WebKitGTK) and vornix-cli,
 which does the same work in a terminal, with its manual pages and bash, zsh
 and fish completions.
EOF
# What dpkg --verify checks the installed files against.
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

dpkg-deb --root-owner-group --build "$stage" "$deb" >/dev/null
echo "package: $deb"
