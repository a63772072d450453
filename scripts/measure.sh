#!/usr/bin/env bash
# Measures the running program as a user meets it on a desktop with a tray:
#  - its memory with the window hidden while it tracks (for five minutes, or
#    MEASURE_HIDDEN_SECS), and with the window shown: every process of the
#    program summed (proportional set size where the system gives it, else
#    resident);
#  - how long from asking for the window to the page shown with today's day:
#    from choosing "Open Tidemark" in the tray's menu (the menu having been
#    open for MEASURE_MENU_SECS, 0.5 s, as a user's pointer takes to reach it)
#    the first time and again after the window was closed and its process
#    ended, and from a second start after that; the later ones
#    MEASURE_REPEAT times (3), since other work on the machine scatters them.
# Runs on a display of its own with a tray (trayer) and a test window in
# front, against a stand-in business server and a throw-away data folder;
# needs `make` to have built everything.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build/bin
hidden_secs=${MEASURE_HIDDEN_SECS:-300}
menu_secs=${MEASURE_MENU_SECS:-0.5}
repeat=${MEASURE_REPEAT:-3}
keep_secs=${TIDEMARK_WINDOW_KEEP_SECS:-60}
work=$(mktemp -d)
pids=()
cleanup() {
  # Each helper runs in a process group of its own, so its children go with it.
  for p in "${pids[@]}"; do kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for tool in trayer Xvfb node xdotool; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed (scripts/apt-packages.txt)"; exit 1; }
done

export HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime TIDEMARK_NO_AUTOSTART=1 TIDEMARK_WINDOW_KEEP_SECS=$keep_secs
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
data=$XDG_DATA_HOME/com.marrowfen.tidemark
mkdir -p "$data"
[[ $(id -u) == 0 ]] && export QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox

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

setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display.txt" 2> /dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display.txt ]] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display.txt")
setsid trayer --edge top --align right --widthtype pixel --width 120 --height 24 > /dev/null 2>&1 &
pids+=($!)
# A window in front, so that every tick has something to note.
mkfifo "$work/front"
setsid "$bin/x11_window_helper" "Quarterly report - Editor" < "$work/front" > "$work/front.txt" &
pids+=($!)
exec 7> "$work/front"
sleep 1

port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')
export QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:$port
setsid "$bin/tidemark" --hidden > "$work/program.txt" 2>&1 &
pids+=($!)
prog=$!
sleep 2
if ! kill -0 "$prog" 2> /dev/null; then echo "The program did not start:"; cat "$work/program.txt"; exit 1; fi

# Every process of the program, the program first.
tree() {
  local all=("$1") i=0
  while (( i < ${#all[@]} )); do
    mapfile -t kids < <(pgrep -P "${all[$i]}" || true)
    all+=("${kids[@]}")
    i=$((i + 1))
  done
  echo "${all[@]}"
}
# Proportional set size of the whole tree in KiB (resident where PSS is not given).
memory() {
  local total=0 kib
  for p in $(tree "$prog"); do
    kib=$(awk '/^Pss:/ { print $2; found = 1 } END { if (!found) exit 1 }' "/proc/$p/smaps_rollup" 2> /dev/null ||
          awk '/^VmRSS:/ { print $2 }' "/proc/$p/status" 2> /dev/null || echo 0)
    total=$((total + ${kib:-0}))
  done
  echo "$total"
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
count() { echo $(( $(tree "$prog" | wc -w) )); }

# From asking for the window ("tray": its menu's "Open Tidemark"; "start": a
# second start) to the page showing today's day in a visible window.
open_window() {
  local start end icon
  if [[ $1 == tray ]]; then
    # The tray's icon is the program's own small window inside trayer.
    icon=$(xdotool search --classname '^tidemark$' | head -n1)
    xdotool mousemove --window "$icon" 11 11 click 1
    sleep "$menu_secs"
    start=$(date +%s.%N)
    # Up from no choice is the last item, "Quit"; once more is "Open Tidemark".
    xdotool key Up Up Return
  else
    start=$(date +%s.%N)
    "$bin/tidemark" > /dev/null 2>&1
  fi
  # The page notes the moment itself, so the probe's own round trips do not
  # count; the clock is the same as date's.
  end=$(node --experimental-websocket - "$port" <<'JS'
const port = process.argv[2];
const deadline = Date.now() + 60000;
const watch = `(() => {
  const shown = () => document.visibilityState === "visible" && !!document.querySelector(".day-screen .day-totals");
  if (!window.__dayShownAt) {
    const note = () => { if (!window.__dayShownAt && shown()) window.__dayShownAt = Date.now(); };
    new MutationObserver(note).observe(document, { subtree: true, childList: true });
    document.addEventListener("visibilitychange", note);
    note();
  }
  return window.__dayShownAt || 0;
})()`;
async function targets() {
  try { return await (await fetch(`http://127.0.0.1:${port}/json`)).json(); } catch { return []; }
}
// Resolves with the moment the day was shown, or 0 once the page has gone.
function follow(url) {
  return new Promise((resolve) => {
    const ws = new WebSocket(url);
    let id = 0;
    const ask = () => ws.send(JSON.stringify({ id: ++id, method: "Runtime.evaluate", params: { expression: watch, returnByValue: true } }));
    ws.addEventListener("error", () => resolve(0));
    ws.addEventListener("close", () => resolve(0));
    ws.addEventListener("open", ask);
    ws.addEventListener("message", (m) => {
      const r = JSON.parse(m.data);
      if (r.id !== id) return;
      const at = r.result?.result?.value;
      if (typeof at === "number" && at > 0) { ws.close(); resolve(at); }
      else if (Date.now() > deadline) { ws.close(); resolve(0); }
      else setTimeout(ask, 20);
    });
  });
}
(async () => {
  for (;;) {
    if (Date.now() > deadline) { console.log("no page with today's day within 60 s"); process.exit(1); }
    const page = (await targets()).find((t) => t.type === "page" && t.url.startsWith("tidemark://app/"));
    const at = page ? await follow(page.webSocketDebuggerUrl) : 0;
    if (at > 0) { console.log((at / 1000).toFixed(3)); process.exit(0); }
    await new Promise((r) => setTimeout(r, 20));
  }
})();
JS
)
  [[ $end =~ ^[0-9.]+$ ]] || { echo "$end"; return; }
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f s", b - a }'
}

# Closed as its close button would, asked again while it stays (without a
# window manager the display does not always hand the first request on),
# until the window's process has ended.
close_window() {
  for _ in $(seq $((keep_secs + 60))); do
    [[ -z $(pgrep -P "$prog" -x tidemark-window) ]] && break
    "$bin/x11_close_helper" "Marrowfen Tidemark" || true
    sleep 1
  done
}

echo "Tracking with the window hidden for $hidden_secs s ..."
sleep "$hidden_secs"
hidden=$(memory)
hidden_count=$(count)
first=$(open_window tray)
sleep 10
shown=$(memory)
shown_count=$(count)
close_window
sleep 5
after=$(memory)
again=()
again_tray=()
for _ in $(seq "$repeat"); do
  again+=("$(open_window start)")
  close_window
  again_tray+=("$(open_window tray)")
  close_window
done
noted=$(printf 'get_status\t{}\n' | "$bin/tidemark-cmd" --data-dir "$data" 2> /dev/null | grep -o '"notedSecsToday":[0-9]*' || true)
kill -TERM "$prog"

printf 'Memory, window hidden %d s while tracking: %s (%d processes)\n' "$hidden_secs" "$(mib "$hidden")" "$hidden_count"
printf 'Memory, window shown:                     %s (%d processes)\n' "$(mib "$shown")" "$shown_count"
printf 'Memory, window closed again:              %s\n' "$(mib "$after")"
list() { local IFS=,; echo "$*" | sed 's/,/, /g'; }
printf 'From the tray'"'"'s "Open Tidemark" to today'"'"'s day shown (menu open %s s before): %s the first time; after it had been closed: %s\n' "$menu_secs" "$first" "$(list "${again_tray[@]}")"
printf 'From a second start to today'"'"'s day shown, after it had been closed: %s\n' "$(list "${again[@]}")"
printf 'Noted today while measuring: %s\n' "${noted:-nothing}"
printf 'Load average (1, 5, 15 min) at the end: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
