#!/usr/bin/env bash
# Builds the program with ThreadSanitizer in build-tsan/ and runs it as a user
# meets it: start with the window shown, a minute of tracking with a window in
# front, the window closed until its process ends, opened again by a second
# start, then a quit (SIGTERM). Prints every report in which one of the racing
# accesses is made by our own code; the libraries (Qt, its web engine, Mesa)
# are not built with the sanitizer, so their inner reports cannot be judged
# and are only counted. Exits 1 when a report concerns our code.
set -uo pipefail
cd "$(dirname "$0")/.."
src=$PWD
tsan=$src/build-tsan
bin=$tsan/bin
run_secs=${CHECK_RUN_SECS:-60}

if [[ ! -f $tsan/build.ninja ]]; then
  flags="-fsanitize=thread -O1 -g"
  cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEMARK_WERROR=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread > /dev/null || exit 1
fi
cmake --build "$tsan" --target tidemark tidemark-window tidemark-fake-server tidemark-cmd \
  x11_window_helper x11_close_helper || exit 1

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime TIDEMARK_NO_AUTOSTART=1 TIDEMARK_WINDOW_KEEP_SECS=5
mkdir -p -m 0700 "$XDG_RUNTIME_DIR" "$work/reports"
data=$XDG_DATA_HOME/com.marrowfen.tidemark
mkdir -p "$data"
[[ $(id -u) == 0 ]] && export QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox
# Qt starts processes with vfork, which the sanitizer takes for a fork of a
# threaded process; the child only calls exec, so carry on.
cat > "$work/suppressions.txt" <<'SUPP'
called_from_lib:libQt6Core.so.6
called_from_lib:libQt6Gui.so.6
called_from_lib:libQt6DBus.so.6
called_from_lib:libQt6XcbQpa.so.6
called_from_lib:libQt6WebEngineCore.so.6
called_from_lib:swrast_dri.so
called_from_lib:libGLX.so.0
SUPP
export TSAN_OPTIONS="log_path=$work/reports/tsan die_after_fork=0 exitcode=0 suppressions=$work/suppressions.txt"

setsid "$bin/tidemark-fake-server" > "$work/server.txt" &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/server.txt ]] && break; sleep 0.1; done
export TIDEMARK_API=$(head -n1 "$work/server.txt")
printf 'accept_consent\t{}\nsend_code\t{"email":"check@example.com"}\nverify_code\t{"email":"check@example.com","code":"123456"}\n' |
  "$bin/tidemark-cmd" --data-dir "$data" > /dev/null

setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display.txt" 2> /dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display.txt ]] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display.txt")
mkfifo "$work/front"
setsid "$bin/x11_window_helper" "Quarterly report - Editor" < "$work/front" > /dev/null &
pids+=($!)
exec 7> "$work/front"
sleep 1

"$bin/tidemark" > "$work/program.txt" 2>&1 &
prog=$!
echo "Running the program for ${run_secs}s with its window shown"
sleep "$run_secs"
for _ in $(seq 30); do
  pgrep -P "$prog" -f tidemark-window > /dev/null || break
  "$bin/x11_close_helper" "Marrowfen Tidemark" > /dev/null 2>&1
  sleep 2
done
echo "Window closed; opening it again"
sleep 5
"$bin/tidemark" > /dev/null 2>&1
sleep 20
echo "Quitting"
kill -TERM "$prog"
wait "$prog"
echo "The program ended with $?"

all=$(cat "$work"/reports/tsan.* 2>/dev/null | grep -c 'WARNING: ThreadSanitizer')
ours=$(python3 - "$src" "$work"/reports/tsan.* <<'PY'
import re, sys
src = sys.argv[1] + "/"
found = 0
for path in sys.argv[2:]:
    for report in open(path).read().split("==================")[1:]:
        if "WARNING" not in report:
            continue
        # Each access is a paragraph of frames; the first frame outside the
        # sanitizer's runtime and the standard library's inline code says
        # whose code made the access.
        for block in report.split("\n\n"):
            frames = [l for l in block.splitlines() if re.match(r"\s+#\d+ ", l)
                      and "libsanitizer" not in l and "libtsan" not in l
                      and "/usr/include/" not in l]
            if frames and src in frames[0] and "/build-tsan/" not in frames[0]:
                print(report, file=sys.stderr)
                found += 1
                break
print(found)
PY
)
echo "Reports: $all in all, $ours in our own code"
[[ $ours == 0 ]]
