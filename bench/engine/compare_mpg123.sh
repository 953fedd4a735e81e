#!/usr/bin/env bash
# Times "sonaro-engine to-wav" against "mpg123 -w" on the same 5-minute MP3 (PAIRS interleaved pairs, 11 unless
# set), and measures the peak memory of one engine playing a 10-minute file (paced at 40 times real time).
# Usage: bench/engine/compare_mpg123.sh BUILD_DIR   (a release build holding tools/sonaro-engine)
set -euo pipefail
build="${1:?usage: compare_mpg123.sh BUILD_DIR}"
tool="$build/tools/sonaro-engine"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A music-like fixture (pink noise, which keeps every band busy), encoded by LAME at 192 kbit/s.
sox -n -r 44100 -c 2 -b 16 "$work/five.wav" synth 300 pinknoise vol 0.3
lame --quiet -b 192 "$work/five.wav" "$work/five.mp3"
sox "$work/five.wav" "$work/ten.wav" repeat 1
lame --quiet -b 192 "$work/ten.wav" "$work/ten.mp3"
rm -f "$work/five.wav" "$work/ten.wav"

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N); echo "$end - $start" | bc -l; }

# Interleaved pairs (engine, then mpg123), so a busy moment of the machine weighs on both alike; the figure
# is the median of the pairs' ratios, with the lowest and highest beside it.
pairs="${PAIRS:-11}"
: >"$work/ratios"
for run in $(seq "$pairs"); do
    e=$(seconds "$tool" to-wav "$work/five.mp3" "$work/engine.wav")
    m=$(seconds mpg123 -q -w "$work/mpg123.wav" "$work/five.mp3")
    echo "$e $m $(echo "$e / $m" | bc -l)" >>"$work/ratios"
done
sort -g -k3 "$work/ratios" | awk -v n="$pairs" '
    { e[NR] = $1; m[NR] = $2; r[NR] = $3 }
    END {
        mid = int((n + 1) / 2)
        printf "wav: output of a 5-minute MP3, %d interleaved pairs: ratio engine / mpg123 -w median %.3f (%.3f-%.3f); ", n, r[mid], r[1], r[n]
        printf "the median pair: sonaro-engine %.3f s, mpg123 -w %.3f s\n", e[mid], m[mid]
    }'
cmp -s "$work/engine.wav" "$work/mpg123.wav" && echo "the two WAV files are identical" || echo "the two WAV files differ"
printf 'WAV sizes: engine %s bytes, mpg123 %s bytes\n' "$(stat -c %s "$work/engine.wav")" "$(stat -c %s "$work/mpg123.wav")"

/usr/bin/time -f '%M' -o "$work/rss" "$tool" play "$work/ten.mp3" --output null:x40 >/dev/null 2>&1
printf 'peak memory, one engine playing a 10-minute MP3: %s KiB (whole process)\n' "$(cat "$work/rss")"
