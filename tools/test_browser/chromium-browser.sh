#!/bin/sh
# tidemark-chromium-browser ADDRESS: opens ADDRESS in a headless chromium
# with a throw-away profile, follows its redirects and exits once the last
# page has loaded. Point TIDEMARK_BROWSER at it to sign in through a real
# browser. When TIDEMARK_TEST_BROWSER_LOG names a file, the last page's
# markup is appended to it as one line once chromium has ended.
set -eu
profile=$(mktemp -d "${TMPDIR:-/tmp}/tidemark-chromium-XXXXXX")
trap 'rm -rf "$profile"' EXIT INT TERM
# Only ever pointed at the test's own pages on 127.0.0.1; without its sandbox
# it also runs as root and in containers without user namespaces.
page=$(chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-crash-reporter \
  --disable-breakpad --user-data-dir="$profile" --dump-dom "$1" 2>/dev/null || true)
if [ -n "${TIDEMARK_TEST_BROWSER_LOG:-}" ]; then
  printf '%s\n' "$page" | tr -d '\r\n' >>"$TIDEMARK_TEST_BROWSER_LOG"
  printf '\n' >>"$TIDEMARK_TEST_BROWSER_LOG"
fi
