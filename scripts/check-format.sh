#!/usr/bin/env bash
# Fails when a C++ file of the project differs from .clang-format, and names
# the files; `scripts/check-format.sh --fix` formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.hpp' 'src/*.h' \
  'tests/*.cpp' 'tests/*.hpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.hpp' 'bench/*.h' \
  'tools/*.cpp' 'tools/*.hpp' 'tools/*.h')
((${#files[@]})) || exit 0

if [[ "${1:-}" == "--fix" ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi

if ! out=$(clang-format --dry-run -Werror "${files[@]}" 2>&1); then
  echo "These files differ from .clang-format (run scripts/check-format.sh --fix):"
  grep -oE '^[^: ]+:[0-9]+:[0-9]+: error' <<<"$out" | cut -d: -f1 | sort -u | sed 's/^/  /'
  exit 1
fi
