#!/usr/bin/python3
"""Plays a steady 1 kHz tone through a PulseAudio daemon of its own and records what reaches each null sink.

Each configuration plays on a sink of its own, all at the same time: one deck, both decks, the CD player,
one deck whose volume moves every 400 ms, and two anchors: mpg123 -o pulse (a 250 ms queue) and pacat with a
20 ms queue. Sonaro keeps about a quarter of a second at the server and rewrites the unplayed part when a
control moves, so its controls are as quick as pacat's queue while it rides over stalls as mpg123 does. Each sink's monitor is
recorded with parec; a run of silence longer than 5 ms between the first and the last sound is a gap. The
whole is done once on the idle machine and once with stress-ng --cpu 2 running.

  sound_server_playback.py PLAYER [--seconds N] [--report | --strict]

PLAYER is the sound-server-player test program. A gap at the moment mpg123's 250 ms stream also fell silent
is the host stalling every client for longer than any queue (a busy virtual machine's processors are taken
away now and then), not Sonaro's doing. So, without --strict, a run fails when a Sonaro configuration has
more than one gap away from mpg123's (a stall longer than Sonaro's queue and shorter than mpg123's may come
once), when one of its gaps lasts 250 ms or more while mpg123 played on, or when volume moves away from the
stalls are heard later than 50 ms more than twice, or once later than 80 ms (the host can hold the client
back for a few tens of milliseconds without any stream falling silent). With --strict any gap and any move
later than 50 ms fails. With --report the run only prints the figures.
"""
import argparse
import bisect
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from array import array

RATE = 44100
GAP_SAMPLES = int(RATE * 0.005) + 1  # longer than 5 ms
LIMIT_MS = 50.0
WORST_MS = 80.0  # no move, however unlucky, is heard later than this
LATE_MOVES_ALLOWED = 2
TOOLS = ["pulseaudio", "pactl", "parec", "pacat", "stress-ng", "mpg123"]

# A quiet left-channel sample (|x| <= 50), as little-endian bytes, repeated for longer than 5 ms.
QUIET_RUN = re.compile(rb"(?:[\x00-\x32]\x00|[\xce-\xff]\xff){%d,}" % GAP_SAMPLES, re.DOTALL)


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def left_channel(raw):
    samples = array("h")
    samples.frombytes(raw[: len(raw) // 4 * 4])
    return samples[0::2]


def gaps(raw):
    """Silent runs longer than 5 ms between the first and the last sound: [(start s, length ms)], span s."""
    left = left_channel(raw)
    data = left.tobytes()
    runs = [(m.start() // 2, (m.end() - m.start()) // 2) for m in QUIET_RUN.finditer(data) if m.start() % 2 == 0]
    # Runs are (first sample, samples).
    first, last = 0, len(left)
    if runs and runs[0][0] == 0:
        first = runs.pop(0)[1]
    if runs and runs[-1][0] + runs[-1][1] >= len(left):
        last = runs.pop()[0]
    if last <= first:
        return [], 0.0
    return [(start, length * 1000.0 / RATE) for start, length in runs], (last - first) / RATE


class Daemon:
    def __init__(self, folder, sinks):
        folder = tempfile.mkdtemp(prefix="daemon-", dir=folder)
        self.env = dict(os.environ)
        for name in ("PULSE_SERVER", "PULSE_SINK", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"):
            self.env.pop(name, None)
        home, runtime = os.path.join(folder, "home"), os.path.join(folder, "run")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        self.env.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        # memfd off: passing a player's memfd block on to the recorder of the monitor trips an assertion in
        # PulseAudio 16 (memblock_replace_import), which killed the daemon at the end of a phase once.
        args = ["pulseaudio", "--daemonize=yes", "-n", "--exit-idle-time=-1", "--disallow-exit",
                "--enable-memfd=no", "--log-target=file:" + os.path.join(folder, "pulse.log"),
                "--load=module-native-protocol-unix"]
        args += ["--load=module-null-sink sink_name=%s" % sink for sink in sinks]
        result = subprocess.run(args, env=self.env, capture_output=True, text=True)
        if result.returncode != 0:
            fail("the PulseAudio daemon did not start: " + result.stderr.strip())
        # Should this run be killed (a test time-out), the daemon goes with it.
        watchdog = "while kill -0 %d 2>/dev/null; do sleep 2; done; pulseaudio --kill >/dev/null 2>&1" % os.getpid()
        subprocess.Popen(["sh", "-c", watchdog], env=self.env, start_new_session=True)
        for _ in range(100):
            if subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode == 0:
                return
            time.sleep(0.05)
        fail("the PulseAudio daemon does not answer")

    def on(self, sink):
        env = dict(self.env)
        env["PULSE_SINK"] = sink
        return env

    def alive(self):
        return subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode == 0

    def stop(self):
        subprocess.run(["pulseaudio", "--kill"], env=self.env, capture_output=True)


class Recorder:
    """parec on a sink's monitor; keeps the raw frames and, for each chunk read, when it arrived."""

    def __init__(self, daemon, sink, latency_ms):
        self.proc = subprocess.Popen(["parec", "--latency-msec=%d" % latency_ms, "-d", sink + ".monitor",
                                      "--format=s16le", "--rate=%d" % RATE, "--channels=2", "--raw"],
                                     env=daemon.env, stdout=subprocess.PIPE)
        self.data = bytearray()
        self.arrivals = []  # (bytes so far, steady-clock nanoseconds)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        fd = self.proc.stdout.fileno()
        while True:
            chunk = os.read(fd, 65536)
            if not chunk:
                return
            self.data += chunk
            self.arrivals.append((len(self.data), time.clock_gettime_ns(time.CLOCK_MONOTONIC)))

    def stop(self):
        self.proc.send_signal(signal.SIGINT)
        self.proc.wait(timeout=10)
        self.thread.join(timeout=10)
        self.ends = [end // 4 for end, _ in self.arrivals]  # frames so far at each read
        self.times = [at for _, at in self.arrivals]
        # When the recording's first frame would have arrived, as each read tells it. A read that the reader
        # made late tells a later time; the sink's clock runs steadily, so the earliest of the reads nearby is
        # the one that was not held up.
        self.origins = [at - end * 1_000_000_000 // RATE for end, at in zip(self.ends, self.times)]

    def _origin(self, i):
        """The recording's origin near read i: the earliest any read within a second of it tells."""
        low = bisect.bisect_left(self.ends, self.ends[i] - RATE)
        high = bisect.bisect_right(self.ends, self.ends[i] + RATE)
        return min(self.origins[low:high])

    def sample_time(self, sample):
        """Steady-clock nanoseconds at which a left-channel sample reached the recorder (estimated)."""
        i = bisect.bisect_right(self.ends, sample)
        if i == len(self.ends):
            return None
        return self._origin(i) + sample * 1_000_000_000 // RATE

    def sample_at(self, at):
        """The first left-channel sample that reached the recorder at or after steady-clock nanoseconds at."""
        i = bisect.bisect_left(self.times, at)
        if i == len(self.times):
            return None
        return max(0, (at - self._origin(i)) * RATE // 1_000_000_000)


def coincides(at, stalls, slack_ns=150_000_000):
    """Whether steady-clock nanoseconds at fall in (or next to) one of the stalls, (start ns, length ms)."""
    return any(start - slack_ns <= at <= start + int(length * 1e6) + slack_ns for start, length in stalls)


def volume_delays(recorder, moves):
    """Milliseconds from each volume call to the first half-cycle at the new level in the recording."""
    left = left_channel(bytes(recorder.data))
    half = RATE // 2000  # half a cycle of the tone
    threshold = 0.7 * 16384  # between the levels 100 and 40 of a half-scale tone
    delays = []  # (call nanoseconds, ms)
    for level, called in moves:
        start = recorder.sample_at(called)
        if start is None:
            continue
        for i in range(start, min(len(left) - half, start + RATE), half):
            peak = max(abs(v) for v in left[i:i + half])
            if (level < 100 and peak < threshold) or (level == 100 and peak > threshold):
                delays.append((called, (recorder.sample_time(i) - called) / 1e6))
                break
    return delays


def run_phase(name, daemon, player, tone, raw, folder, seconds, busy):
    configs = [("one_deck", [player, "decks", "1", tone, str(seconds)]),
               ("both_decks", [player, "decks", "2", tone, str(seconds)]),
               ("cd_player", [player, "cd", folder, str(seconds)]),
               ("mpg123", ["mpg123", "-q", "-o", "pulse", tone]),
               ("pacat", ["pacat", "--latency-msec=20", "--format=s16le", "--rate=%d" % RATE, "--channels=2",
                          "--raw", raw]),
               ("volume", [player, "volume", tone, str(seconds)])]
    load = subprocess.Popen(["stress-ng", "--cpu", "2", "--timeout", "%ds" % (seconds + 20), "--quiet"]) \
        if busy else None
    recorders = {sink: Recorder(daemon, sink, 5 if sink == "volume" else 20) for sink, _ in configs}
    time.sleep(0.5)
    players = {}
    for sink, args in configs:
        out = open(os.path.join(folder, "%s-%s.out" % (name, sink)), "w+")
        players[sink] = (subprocess.Popen(args, env=daemon.on(sink), stdout=out, stderr=subprocess.STDOUT), out)
    time.sleep(seconds)
    players["mpg123"][0].terminate()
    players["pacat"][0].terminate()
    for proc, _ in players.values():
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
    time.sleep(0.3)
    for recorder in recorders.values():
        recorder.stop()
    if load:
        load.terminate()
        load.wait()

    results = {}
    for sink, _ in configs:
        proc, out = players[sink]
        out.seek(0)
        text = out.read()
        found, span = gaps(bytes(recorders[sink].data))
        underruns = re.findall(r"underruns (\d+)", text)
        cpu = re.findall(r"cpu ([\d.]+)", text)
        # Each gap: (steady-clock nanoseconds when it began, length in ms).
        found = [(recorders[sink].sample_time(start) or 0, length) for start, length in found]
        results[sink] = dict(gaps=found, span=span, underruns=int(underruns[-1]) if underruns else None,
                             cpu=float(cpu[-1]) if cpu else None, output=text)
    moves = [(int(m.group(1)), int(m.group(2))) for m in re.finditer(r"volume (\d+) (\d+)", results["volume"]["output"])]
    results["volume"]["delays"] = volume_delays(recorders["volume"], moves)
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("player")
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--report", action="store_true")
    parser.add_argument("--strict", action="store_true")
    options = parser.parse_args()
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        fail("missing %s: scripts/install-deps installs them" % ", ".join(missing))

    folder = tempfile.mkdtemp(prefix="sonaro-pulse-")
    sinks = ["one_deck", "both_decks", "cd_player", "volume", "mpg123", "pacat"]
    daemon = None
    problems = []
    try:
        tone = os.path.join(folder, "tone.mp3")
        raw = os.path.join(folder, "tone.raw")
        if subprocess.run([options.player, "tone", tone, str(options.seconds + 10)]).returncode != 0 or \
                subprocess.run(["mpg123", "-q", "-s", "-w", raw, tone]).returncode != 0:
            fail("the tone could not be written")
        for phase, busy in (("idle", False), ("busy", True)):
            # A daemon of each phase's own: each starts alike, and one phase's clients cannot harm the next.
            daemon = Daemon(folder, sinks)
            results = run_phase(phase, daemon, options.player, tone, raw, folder, options.seconds, busy)
            if not daemon.alive():
                problems.append("%s: the PulseAudio daemon died during the run (its log: %s)" % (phase, folder))
            daemon.stop()
            daemon = None
            stalls = results["pacat"]["gaps"] + results["mpg123"]["gaps"]
            for sink in sinks:
                r = results[sink]
                own = [g for g in r["gaps"] if not coincides(g[0], results["mpg123"]["gaps"])]
                line = "%s %-10s sound %5.1f s, gaps over 5 ms: %d (%.0f an hour)" % (
                    phase, sink, r["span"], len(r["gaps"]), len(r["gaps"]) * 3600.0 / max(r["span"], 1.0))
                if r["gaps"]:
                    line += " (longest %.1f ms; %d when mpg123 fell silent too)" % (
                        max(g[1] for g in r["gaps"]), len(r["gaps"]) - len(own))
                if r["underruns"] is not None:
                    line += ", underruns %d" % r["underruns"]
                if r["cpu"] is not None:
                    line += ", CPU %.1f %%" % r["cpu"]
                print(line, flush=True)
                if r["span"] < options.seconds - 5:
                    problems.append("%s %s: sound only for %.1f s\n%s" % (phase, sink, r["span"], r["output"][-2000:]))
                elif sink in ("pacat", "mpg123"):
                    continue
                elif options.strict and r["gaps"]:
                    problems.append("%s %s: %d gaps over 5 ms" % (phase, sink, len(r["gaps"])))
                elif len(own) > 1:
                    problems.append("%s %s: %d gaps over 5 ms while mpg123 played on" % (phase, sink, len(own)))
                elif not results["mpg123"]["gaps"] and any(length >= 250 for _, length in r["gaps"]):
                    problems.append("%s %s: a gap of %.0f ms while mpg123 played on" % (
                        phase, sink, max(length for _, length in r["gaps"])))
            measured = results["volume"]["delays"]
            delays = sorted(ms for _, ms in measured)
            # A move near a stall (or near a gap of its own, judged above) times the stall, not the engine.
            quiet = stalls + results["volume"]["gaps"]
            steady = sorted(ms for at, ms in measured if options.strict or not coincides(at, quiet, 300_000_000))
            if delays:
                print("%s volume     %d moves heard after: median %.1f ms, worst %.1f ms (%.1f ms away from "
                      "stalls)" % (phase, len(delays), statistics.median(delays), delays[-1], steady[-1] if steady else 0),
                      flush=True)
                late = [ms for ms in steady if ms > LIMIT_MS]
                if late:
                    print("%s volume     %d moves away from stalls heard later than %.0f ms" % (
                        phase, len(late), LIMIT_MS), flush=True)
                if late and (options.strict or len(late) > LATE_MOVES_ALLOWED or late[-1] > WORST_MS):
                    problems.append("%s: %d volume moves were heard later than %.0f ms after the call, the "
                                    "latest after %.1f ms" % (phase, len(late), LIMIT_MS, late[-1]))
            else:
                problems.append("%s: no volume move was found in the recording" % phase)
    finally:
        if daemon:
            daemon.stop()
    if problems and not options.report:
        print("daemon log and recordings: " + folder)
        fail("\n".join(problems))
    shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
