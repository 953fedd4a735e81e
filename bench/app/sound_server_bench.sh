#!/usr/bin/env bash
# Playback through a sound server: gaps over 5 ms an hour (idle and with stress-ng --cpu 2), control to sound
# (a volume move to the first changed sample at the sink) median and worst, and the processor time of both
# decks playing. Everything plays at once on null sinks of a PulseAudio daemon of its own, beside the anchors
# mpg123 -o pulse and pacat with a 20 ms queue.
# Usage: bench/app/sound_server_bench.sh BUILD_DIR [SECONDS]   (a release build; SECONDS a phase, default 300)
set -euo pipefail
build="${1:?usage: sound_server_bench.sh BUILD_DIR [SECONDS]}"
seconds="${2:-300}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
cmake --build "$build" --target sound-server-player >/dev/null
/usr/bin/python3 "$here/tests/app/sound_server_playback.py" "$build/tests/app/sound-server-player" \
    --seconds "$seconds" --report
