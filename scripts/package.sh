#!/usr/bin/env bash
# Builds the release archive of this desktop: the program's install layout
# (bin/tidemark and what it needs, the desktop entry and the icons),
# gzip-compressed, at build/package/tidemark-VERSION-linux-x86_64.tar.gz
# (TIDEMARK_PACKAGE_DIR names another folder; TIDEMARK_BUILD_DIR another
# build than build/). Prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TIDEMARK_BUILD_DIR:-build}
[[ -x $build/bin/tidemark ]] || { echo "The program is not built: run 'make build' first." >&2; exit 1; }
# The version the program was built with: the project's, as the build has it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n "$version" ]] || { echo "The program's version was not found." >&2; exit 1; }

out=${TIDEMARK_PACKAGE_DIR:-$build/package}
stage=$(mktemp -d)
chmod 755 "$stage"
trap 'rm -rf "$stage"' EXIT
# Unpacked wherever its user keeps it, the archive's desktop entry starts the
# program by name rather than by the folder it was staged in.
TIDEMARK_ENTRY_EXEC=tidemark cmake --install "$build" --prefix "$stage" >/dev/null
mkdir -p "$out"
archive="$out/tidemark-$version-linux-x86_64.tar.gz"
tar --owner=0 --group=0 --numeric-owner -czf "$archive" -C "$stage" .
echo "$archive"
