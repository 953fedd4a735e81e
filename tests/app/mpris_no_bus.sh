#!/usr/bin/env bash
# The real sonaro under Xvfb with DBUS_SESSION_BUS_ADDRESS pointing at no bus: its window comes up, and nothing
# about the bus or the player interface appears on its output that a start with no address does not give. The
# times to the window are only printed (a loaded machine makes them vary too much to judge here).
set -u
binary="$1"
work="$(mktemp -d)"
xvfb_pid=""
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; tail -20 "$work"/*.log 2>/dev/null; exit 1; }

# A display number of Xvfb's own choosing: other tests' servers may run beside this one.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")" QT_QPA_PLATFORM=xcb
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
    for _ in $(seq 300); do [ "$(has_window)" -ge 1 ] && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if [ "$(has_window)" -lt 1 ]; then
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; fail "$name: sonaro ended with $? before its window showed"; }
        fail "$name: no Sonaro window appeared"
    fi
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    kill -TERM "$pid"
    for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "$name: sonaro did not end after SIGTERM"; }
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
echo "no session bus: window in ${nobus_ms} ms (${baseline_ms} ms without an address), nothing said"
