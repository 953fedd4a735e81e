#!/usr/bin/env bash
# The real sonaro under Xvfb with DBUS_SESSION_BUS_ADDRESS pointing at no bus: its window comes up as quickly
# as with no address at all, and nothing about the bus or the player interface appears on its output.
set -u
binary="$1"
work="$(mktemp -d)"
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; tail -20 "$work"/*.log 2>/dev/null; exit 1; }

display=":$(( 90 + RANDOM % 400 ))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display" QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done

has_window() { xwininfo -root -tree 2>/dev/null | grep -c '"Sonaro"'; }

# Starts sonaro with the given environment, leaves the milliseconds until its window shows in ms, ends it.
start_and_end() {
    local name="$1"; shift
    mkdir -p "$work/$name"
    local start; start=$(date +%s%N)
    env "$@" SONARO_HOME="$work/$name" "$binary" -noaudiocheck >"$work/$name.log" 2>&1 &
    local pid=$!
    for _ in $(seq 300); do [ "$(has_window)" -ge 1 ] && break; sleep 0.1; done
    [ "$(has_window)" -ge 1 ] || fail "$name: no Sonaro window appeared"
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    kill -TERM "$pid"
    wait "$pid"
    local rc=$?
    [ "$rc" -eq 0 ] || fail "$name: sonaro exited with $rc"
    for _ in $(seq 50); do [ "$(has_window)" -eq 0 ] && break; sleep 0.1; done
}

# The same start with no session bus named: what the program says anyway (the sound system's own lines).
start_and_end baseline -u DBUS_SESSION_BUS_ADDRESS
baseline_ms=$ms
start_and_end nobus DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-such-bus"
nobus_ms=$ms

grep -qiE 'dbus|d-bus|session bus|mpris' "$work/nobus.log" && fail "the missing bus was reported"
extra="$(diff <(sort "$work/baseline.log") <(sort "$work/nobus.log") | grep '^>')"
[ -z "$extra" ] || fail "output without a bus that a start without one does not give: $extra"
# A wait on the bus would be the D-Bus timeout, 25 seconds; anything near it is a wait.
[ "$nobus_ms" -lt $(( baseline_ms + 5000 )) ] || fail "start-up took ${nobus_ms} ms against ${baseline_ms} ms"
echo "no session bus: window in ${nobus_ms} ms (${baseline_ms} ms without an address), nothing said"
