#!/usr/bin/env bash
# Smoke test: the real sonaro under Xvfb with a fresh data folder. It waits for the window, checks that a
# second copy leaves at once without a window, ends the first with SIGTERM and reads the settings it saved.
set -u
binary="$1"
work="$(mktemp -d)"
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/sonaro.log" 2>/dev/null | tail -20; exit 1; }

display=":$(( 90 + RANDOM % 400 ))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display" QT_QPA_PLATFORM=xcb
export SONARO_HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done

has_window() { xwininfo -root -tree 2>/dev/null | grep -c '"Sonaro"'; }

"$binary" -noaudiocheck >"$work/sonaro.log" 2>&1 &
pid=$!
for _ in $(seq 150); do [ "$(has_window)" -ge 1 ] && break; sleep 0.2; done
[ "$(has_window)" -ge 1 ] || fail "no Sonaro window appeared"
# Let the first copy finish starting (welcome box, tray) before counting its windows: the count must hold
# for three seconds, which a loaded machine can take a while to reach.
windows_before="$(has_window)"
steady=0
for _ in $(seq 60); do
    sleep 1
    now="$(has_window)"
    if [ "$now" -eq "$windows_before" ]; then steady=$((steady + 1)); else steady=0; windows_before="$now"; fi
    [ "$steady" -ge 3 ] && break
done

# A second copy must end at once, silently, with no window of its own.
timeout 20 "$binary" -noaudiocheck >"$work/second.log" 2>&1
second_rc=$?
[ "$second_rc" -eq 0 ] || fail "second copy exited with $second_rc"
[ "$(has_window)" -eq "$windows_before" ] || fail "second copy opened a window"

kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "sonaro did not end after SIGTERM"
wait "$pid"; rc=$?
[ "$rc" -eq 0 ] || fail "sonaro exited with $rc"

ini="$SONARO_HOME/sonaro.ini"
[ -f "$ini" ] || fail "no sonaro.ini written"
grep -q $'^1stRun=no\r$' "$ini" || fail "1stRun=no missing"
grep -qi 'contrasenia' "$ini" && fail "a password line was written"
grep -qiE 'jack server|cannot connect to server' "$work/sonaro.log" && fail "JACK complained at start-up"
LC_ALL=C sort -f -c "$ini" 2>/dev/null || {
    # The file is sorted without regard to case; sort's own order must agree line by line.
    diff <(tr -d '\r' <"$ini") <(tr -d '\r' <"$ini" | LC_ALL=C sort -f -s) >/dev/null || fail "sonaro.ini not sorted"
}
echo "smoke: window shown, second copy refused, quiet start, SIGTERM saved a sorted sonaro.ini"
