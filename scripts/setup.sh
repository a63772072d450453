#!/usr/bin/env bash
# Installs what the build, the tests and the program need on Debian 12.
# Quick when everything is already there: apt is only asked when a package
# is missing, and npm only when web/ changed since the last install.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done < scripts/apt-packages.txt

# nodejs from another source ships npm itself; Debian's own npm is needed
# only when npm is absent.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ -f web/package-lock.json ]]; then
  stamp=web/node_modules/.setup-stamp
  if [[ ! -f $stamp || web/package-lock.json -nt $stamp ]]; then
    (cd web && npm ci --no-audit --no-fund)
    touch "$stamp"
  fi
fi
