#!/usr/bin/env bash
# Measures the running program: how long after start it first answers the
# page through the bridge, and its resident memory after a minute of
# tracking with the window hidden. Runs against a stand-in business server on
# this machine and a throw-away data folder; needs `make` to have built it.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
work=$(mktemp -d)
pids=()
cleanup() {
  # Each helper runs in a process group of its own, so the program and its
  # display go with the wrapper that started them.
  for p in "${pids[@]}"; do kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config TIDEMARK_NO_AUTOSTART=1
data=$XDG_DATA_HOME/com.marrowfen.tidemark
mkdir -p "$data"

setsid "$bin/tidemark-fake-server" > "$work/server.txt" &
pids+=($!)
for _ in $(seq 50); do [[ -s $work/server.txt ]] && break; sleep 0.1; done
export TIDEMARK_API=$(head -n1 "$work/server.txt")

# Consent and a sign-in, so that a start with --hidden keeps the window hidden.
printf 'accept_consent\t{}\nsend_code\t{"email":"measure@example.com"}\nverify_code\t{"email":"measure@example.com","code":"123456"}\n' |
  "$bin/tidemark-cmd" --data-dir "$data" > "$work/prepare.txt"
if grep -q '^refused' "$work/prepare.txt"; then
  echo "Could not prepare the data folder:"; cat "$work/prepare.txt"; exit 1
fi

port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')
start=$(date +%s.%N)
QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:$port setsid xvfb-run -a "$bin/tidemark" --hidden > /dev/null 2>&1 &
pids+=($!)

# The page's first answered command: poll the page over DevTools until the
# bridge has answered get_status.
node --experimental-websocket - "$port" <<'JS'
const port = process.argv[2];
const deadline = Date.now() + 60000;
async function targets() {
  try { return await (await fetch(`http://127.0.0.1:${port}/json`)).json(); } catch { return []; }
}
(async () => {
  for (;;) {
    if (Date.now() > deadline) { console.log('no page within 60 s'); process.exit(1); }
    const page = (await targets()).find((t) => t.type === 'page');
    if (page) {
      const ws = new WebSocket(page.webSocketDebuggerUrl);
      await new Promise((r) => ws.addEventListener('open', r));
      const ask = () => ws.send(JSON.stringify({ id: 1, method: 'Runtime.evaluate', params: {
        expression: "window.tidemark ? window.tidemark.invoke('get_status', {}).then(() => true, () => true) : false",
        awaitPromise: true, returnByValue: true } }));
      const ok = await new Promise((resolve) => {
        ws.addEventListener('message', (m) => {
          const r = JSON.parse(m.data);
          if (r.id === 1) resolve(r.result?.result?.value === true);
        });
        ask();
      });
      ws.close();
      if (ok) process.exit(0);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
})();
JS
first=$(date +%s.%N)
awk -v a="$start" -v b="$first" 'BEGIN { printf "First answer through the bridge: %.2f s after start\n", b - a }'

sleep 60
prog=$(pgrep -n -x tidemark)
rss=$(awk '/VmRSS/ {print $2}' "/proc/$prog/status")
kids=$(pgrep -P "$prog" | xargs -r -I{} awk '/VmRSS/ {print $2}' /proc/{}/status | awk '{ s += $1 } END { print s + 0 }')
printf 'Resident memory after a minute, window hidden: %d MiB (program) + %d MiB (page processes)\n' \
  $((rss / 1024)) $(( ${kids:-0} / 1024 ))
