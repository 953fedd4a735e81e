#!/usr/bin/env bash
# SIGTERM the moment the window appears, twenty times, on the real sonaro under Xvfb: each time the program ends
# normally with its shutdown save. Rounds alternate between a fresh data folder, where sonaro.ini and the
# playlists must be written, and a folder with earlier files, which must come back whole: sonaro.ini saved
# anew or byte-identical, the playlists byte-identical.
set -u
binary="$1"
rounds="${2:-20}"
work="$(mktemp -d)"
xvfb_pid=""
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    cat "$work/sonaro.log" 2>/dev/null | tail -20
    exit 1
}

# An Xvfb of our own on a free display (other tests run theirs meanwhile).
for _ in $(seq 10); do
    display=":$((200 + RANDOM % 700))"
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break 2
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.2
    done
    kill "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
done
[ -n "$xvfb_pid" ] || fail "no Xvfb could start"
export DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

has_window() { xwininfo -root -tree 2>/dev/null | grep -q '"Sonaro"'; }

# Starts sonaro on $1, sends SIGTERM as soon as its window exists (or after $2 seconds of it), answers its exit code.
run_and_term() {
    export SONARO_HOME="$1"
    local pid waited tries=0
    while :; do
        "$binary" -noaudiocheck >"$work/sonaro.log" 2>&1 &
        pid=$! waited=0
        until has_window; do
            kill -0 "$pid" 2>/dev/null || break
            waited=$((waited + 1))
            [ "$waited" -lt 3000 ] || fail "no Sonaro window appeared"
            sleep 0.01
        done
        has_window && break
        # Now and then the busy display refuses a connection; that start is not the one under test.
        wait "$pid"
        tries=$((tries + 1))
        grep -q "could not connect to display" "$work/sonaro.log" && [ "$tries" -lt 3 ] ||
            fail "sonaro ended before its window appeared"
    done
    sleep "$2"
    kill -TERM "$pid"
    for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "sonaro did not end after SIGTERM"; }
    wait "$pid"
}

# The earlier files: one whole run, closed once it has settled.
earlier="$work/earlier"
run_and_term "$earlier" 3 || fail "the first run exited with $?"
for f in sonaro.ini PList1.dat PList2.dat; do [ -f "$earlier/$f" ] || fail "the first run wrote no $f"; done

for round in $(seq "$rounds"); do
    home="$work/round$round"
    if [ $((round % 2)) -eq 1 ]; then
        run_and_term "$home" 0 || fail "round $round (fresh folder): sonaro exited with $?"
        for f in sonaro.ini PList1.dat PList2.dat; do
            [ -f "$home/$f" ] || fail "round $round (fresh folder): no $f written"
        done
        grep -q $'^1stRun=no\r$' "$home/sonaro.ini" || fail "round $round: the saved sonaro.ini is not whole"
    else
        cp -a "$earlier" "$home"
        run_and_term "$home" 0 || fail "round $round (earlier files): sonaro exited with $?"
        grep -q $'^1stRun=no\r$' "$home/sonaro.ini" || fail "round $round: sonaro.ini lost"
        for f in PList1.dat PList2.dat; do
            cmp -s "$earlier/$f" "$home/$f" || fail "round $round: $f changed"
        done
    fi
done
echo "sigterm: $rounds starts ended by SIGTERM as their window appeared, each with its shutdown save"
