#!/usr/bin/env bash
# Signs a release archive and writes the update feed's manifest beside it.
#
#   scripts/sign-release.sh ARCHIVE SECRET_KEY BASE_URL [NOTES_FILE]
#
# ARCHIVE     the archive made by `make package`
# SECRET_KEY  the minisign secret key releases are signed with (its public
#             key is the program's TIDEMARK_UPDATE_KEY build setting)
# BASE_URL    the https address the archive will be served under; the
#             manifest's download address is BASE_URL/<archive name>
# NOTES_FILE  the release notes (plain text, one point a line), optional
#
# Writes ARCHIVE.minisig and latest.json next to ARCHIVE. Publish both the
# archive and latest.json; latest.json goes at the feed address.
set -euo pipefail

if (($# < 3 || $# > 4)); then
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
archive=$1 key=$2 base=${3%/} notes_file=${4:-}
[[ -f "$archive" ]] || { echo "No archive at $archive." >&2; exit 1; }
[[ "$base" == https://* ]] || { echo "The base address must begin with https://." >&2; exit 1; }
command -v minisign >/dev/null || { echo "minisign is not installed (apt-get install minisign)." >&2; exit 1; }

name=$(basename "$archive")
version=$(sed -n 's/^tidemark-\(.*\)-linux-x86_64\.tar\.gz$/\1/p' <<<"$name")
[[ -n "$version" ]] || { echo "The archive's name does not hold its version: $name" >&2; exit 1; }

# The trusted comment names the version, so a manifest that announces
# another version for this archive is refused by the program.
minisign -S -s "$key" -t "version:$version"$'\t'"file:$name" -m "$archive" -x "$archive.minisig"
signature=$(base64 -w0 "$archive.minisig")

json_text() {  # a JSON string of stdin: backslash, quote, tab, line ends escaped
  sed -e 's/\r$//' -e 's/\\/\\\\/g' -e 's/"/\\"/g' -e 's/\t/\\t/g' | awk '{printf "%s\\n", $0}'
}
notes=""
[[ -n "$notes_file" ]] && notes=$(json_text <"$notes_file")

manifest="$(dirname "$archive")/latest.json"
cat >"$manifest" <<JSON
{
  "version": "$version",
  "notes": "$notes",
  "pub_date": "$(date -u +%Y-%m-%dT%H:%M:%SZ)",
  "platforms": {
    "linux-x86_64-tar": {
      "url": "$base/$name",
      "signature": "$signature"
    }
  }
}
JSON
echo "$manifest"
