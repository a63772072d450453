#!/usr/bin/env bash
# The installation as a user makes it: `cmake --install` into a prefix (one
# with a space in it), and the release archive of scripts/package.sh. In
# both the programs, the desktop entry and the icons must be where the
# desktop looks for them, and the entry must pass desktop-file-validate.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is not installed (desktop-file-utils)"

# Width and height of a PNG file, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'; }

# check ROOT EXEC: the layout under ROOT and the entry's Exec line.
check() {
  local root=$1 exec=$2
  for program in tidemark tidemark-window tidemark-picture; do
    [[ -x "$root/bin/$program" ]] || fail "bin/$program is missing under $root"
  done
  local entry="$root/share/applications/com.marrowfen.tidemark.desktop"
  [[ -f $entry ]] || fail "the desktop entry is missing under $root"
  local said
  said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate refused the entry: $said"
  [[ -z $said ]] || fail "desktop-file-validate complained: $said"
  grep -qxF "Exec=$exec" "$entry" || fail "the entry's Exec is not $exec: $(grep ^Exec= "$entry")"
  for line in Name=Tidemark Icon=com.marrowfen.tidemark StartupWMClass=com.marrowfen.tidemark \
              Categories=Office\;ProjectManagement\; StartupNotify=true; do
    grep -qxF "$line" "$entry" || fail "the entry lacks $line"
  done
  for size in 16 24 32 48 64 128 256 512; do
    local icon="$root/share/icons/hicolor/${size}x${size}/apps/com.marrowfen.tidemark.png"
    [[ -f $icon ]] || fail "no ${size}x${size} icon"
    [[ $(png_size "$icon") == "${size}x${size}" ]] || fail "the ${size}x${size} icon is $(png_size "$icon")"
  done
  grep -q "<svg" "$root/share/icons/hicolor/scalable/apps/com.marrowfen.tidemark.svg" ||
    fail "no scalable icon"
}

prefix="$work/my apps"
cmake --install "$build" --prefix "$prefix" >/dev/null
check "$prefix" "\"$prefix/bin/tidemark\""
# The entry starts the installed program: its Exec names it, quoted.
[[ -x "$prefix/bin/tidemark" ]]

archive=$(cd "$source_dir" && TIDEMARK_BUILD_DIR="$build" TIDEMARK_PACKAGE_DIR="$work/package" scripts/package.sh)
mkdir "$work/unpacked"
tar -xzf "$archive" -C "$work/unpacked"
# The archive is unpacked wherever the user keeps it: its entry runs the
# program by name, from PATH.
check "$work/unpacked" '"tidemark"'
echo "installation and archive as expected"
