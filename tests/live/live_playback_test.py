#!/usr/bin/python3
"""Live playback through a real sound server.

`no-device`: with no sound server and no sound card the player prints its
banner and "Couldn't open the sound output!", gives the library's reason on
standard error and fails at once.

`recorded`: starts a private PulseAudio daemon whose only sink is a null sink
that consumes audio at real-time pace, records the sink's monitor with parec
and plays into it, first with nightjar_live_probe (a signal whose every frame
is distinct, so start, end and every sample are checked against an independent
reference), then with the player itself against its own `-wav` render. It
checks the recordings bit for bit, that Ctrl-C and SIGTERM stop the sound at
once with status 130 and 143 (what was rendered ahead into the ring is dropped,
not played out, and nothing follows the last frame heard), that a song's last
block is heard before the device closes, and that a server that dies makes the
player give up, no sooner than its recovery time.

Nothing here is judged by the clock: every wait is for an outcome, with a
limit of minutes only so that a hung program cannot hold the test forever.
Times are measured and printed.
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import wave

import numpy as np

RATE = 44100
BLOCK_FRAMES = 256
SINK = "nightjar_test"
# Seconds after which a wait for an outcome gives up: only a hung program or
# server takes this long, however loaded the machine.
HANG_GUARD = 300
# Seconds the player renders before it starts playing; it keeps at least this
# much ahead of the sound while the song plays.
PREFILL_SECONDS = 10
# The probe's signal in the tests that stop it: a minute, which the player's
# ring holds whole, so all of it is rendered moments after the start.
SIGNAL_BLOCKS = 60 * RATE // BLOCK_FRAMES
COMPARED_SECONDS = 20
DEVICE_MESSAGE = "Couldn't open the sound output!\n"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def private_environment(folder, server_socket):
    """Points every sound client at the test's own server (or at none) and
    keeps the user's configuration and sound server out of reach."""
    home = os.path.join(folder, "home")
    runtime = os.path.join(folder, "xdg-runtime")
    for path in (home, runtime):
        os.makedirs(path, mode=0o700, exist_ok=True)
    environment = dict(os.environ)
    environment.update(
        HOME=home,
        XDG_CONFIG_HOME=os.path.join(home, ".config"),
        XDG_RUNTIME_DIR=runtime,
        PULSE_RUNTIME_PATH=os.path.join(folder, "pulse-runtime"),
        PULSE_STATE_PATH=os.path.join(folder, "pulse-state"),
        PULSE_SERVER="unix:" + server_socket,
        JACK_NO_START_SERVER="1",
    )
    environment.pop("PULSE_SINK", None)
    return environment


def stop_process(process, timeout=5.0):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class SoundServer:
    """A PulseAudio daemon on a socket in its own folder with one null sink,
    started here and stopped by its process id."""

    def __init__(self, folder):
        self.socket = os.path.join(folder, "native")
        self.environment = private_environment(folder, self.socket)
        self.log = open(os.path.join(folder, "pulseaudio.log"), "w+")
        self.start()

    def start(self):
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--disallow-exit", "--system=no", "--realtime=no", "--high-priority=no",
             "--log-target=stderr", "--log-level=error",
             "-L", f"module-native-protocol-unix auth-anonymous=1 socket={self.socket}",
             "-L", f"module-null-sink sink_name={SINK} format=s16le rate=44100 channels=2 norewinds=1"],
            env=self.environment, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + HANG_GUARD
        while self.pactl("info") is None:
            if self.process.poll() is not None:
                raise Failure("the sound server ended at start-up:\n" + self.log_text())
            check(time.monotonic() < deadline, "the sound server never answered")
            time.sleep(0.02)
        check(self.pactl("set-default-sink", SINK) is not None, "could not make the null sink the default")

    def kill(self):
        self.process.kill()
        self.process.wait()

    def pactl(self, *arguments):
        result = subprocess.run(["pactl", *arguments], env=self.environment, capture_output=True, text=True,
                                timeout=HANG_GUARD)
        return result.stdout if result.returncode == 0 else None

    def short_list(self, what):
        listing = self.pactl("list", "short", what)
        return [line for line in (listing or "").splitlines() if line.strip()]

    def log_text(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def stop(self):
        stop_process(self.process)
        self.log.close()


class Recorder:
    """parec on the sink's monitor; a thread collects what arrives and notes
    when, so that moments can be placed in the recording."""

    def __init__(self, server):
        self.server = server
        self.data = bytearray()
        self.lock = threading.Lock()
        self.process = subprocess.Popen(
            ["parec", "-d", SINK + ".monitor", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
             "--latency-msec=20"],
            env=server.environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        self.thread = threading.Thread(target=self._collect, daemon=True)
        self.thread.start()
        deadline = time.monotonic() + HANG_GUARD
        while not server.short_list("source-outputs"):
            check(time.monotonic() < deadline, "the recorder did not attach to the monitor")
            time.sleep(0.02)

    def _collect(self):
        descriptor = self.process.stdout.fileno()
        while True:
            chunk = os.read(descriptor, 65536)
            if not chunk:
                return
            with self.lock:
                self.data += chunk

    def frame_count(self):
        with self.lock:
            return len(self.data) // 4

    def frames(self):
        with self.lock:
            usable = len(self.data) // 4 * 4
            return np.frombuffer(bytes(self.data[:usable]), dtype="<i2").reshape(-1, 2)

    def first_sound_after(self, start_frame, player=None, timeout=HANG_GUARD):
        """The first sounding frame from `start_frame` on, and when it was
        seen; fails when `player` ends before any sound arrives."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            sounding = sounding_frames(self.frames()[start_frame:])
            if sounding.size:
                return start_frame + int(sounding[0]), time.monotonic()
            if player is not None and player.process.poll() is not None:
                raise Failure("the player ended before its sound reached the sink: " + player.finish()[2])
            time.sleep(0.01)
        raise Failure(f"no sound reached the sink; gave up waiting after {timeout} s")

    def wait_for_frames(self, count, timeout=HANG_GUARD):
        deadline = time.monotonic() + timeout
        while self.frame_count() < count:
            check(time.monotonic() < deadline, "the recording stalled")
            time.sleep(0.01)

    def stop(self):
        stop_process(self.process)
        self.thread.join(5)


def sounding_frames(frames):
    return np.flatnonzero(np.any(frames != 0, axis=1))


def counting_signal(frame_count):
    """The probe's signal, computed independently of the probe."""
    n = np.arange(frame_count, dtype=np.int64)
    return np.stack([(n & 0xFFFF).astype(np.uint16).view(np.int16), ((n >> 16) + 1).astype(np.int16)], axis=1)


def find_start(recording, reference):
    """Where `reference` begins in `recording`, found by trying every place
    where its first sounding frame occurs; None when it occurs nowhere whole."""
    anchor = int(sounding_frames(reference)[0])
    candidates = np.flatnonzero(np.all(recording == reference[anchor], axis=1)) - anchor
    length = len(reference)
    prefix = min(length, 4096)  # rules out most wrong places cheaply
    for start in candidates:
        if 0 <= start and start + length <= len(recording):
            if np.array_equal(recording[start:start + prefix], reference[:prefix]) and np.array_equal(
                    recording[start:start + length], reference):
                return int(start)
    return None


def describe_mismatch(recording, reference, start):
    window = recording[start:start + len(reference)]
    if len(window) < len(reference):
        return f"the recording ends {len(reference) - len(window)} frames early"
    differing = np.flatnonzero(np.any(window != reference, axis=1))
    return f"{differing.size} frames differ, the first at frame {differing[0]} ({differing[0] / RATE:.3f} s)"


def find_with_gaps(recording, reference):
    """Where `reference` begins in `recording` when silence may have been added
    between its frames but nothing else changed: its sounding frames come back
    equal and in order, and no stretch of silence between them is shorter than
    in the reference. Returns the start and the added gaps as (reference frame,
    added frames) pairs, or None."""
    wanted = sounding_frames(reference)
    anchor = reference[wanted[0]]
    prefix = min(len(wanted), 4096)
    for candidate in np.flatnonzero(np.all(recording == anchor, axis=1)):
        heard = sounding_frames(recording[candidate:])[:len(wanted)] + candidate
        if len(heard) < len(wanted):
            return None
        if not np.array_equal(recording[heard[:prefix]], reference[wanted[:prefix]]):
            continue
        if not np.array_equal(recording[heard], reference[wanted]):
            continue
        added = np.diff(heard) - np.diff(wanted)
        if np.any(added < 0):
            continue
        gaps = [(int(wanted[i + 1]), int(added[i])) for i in np.flatnonzero(added)]
        return int(candidate - wanted[0]), gaps
    return None


def describe_gaps(gaps):
    if not gaps:
        return "none"
    total = sum(length for _, length in gaps) / RATE
    longest = max(length for _, length in gaps) / RATE
    places = ", ".join(f"{frame / RATE:.3f} s" for frame, _ in gaps[:5]) + (" ..." if len(gaps) > 5 else "")
    return f"{len(gaps)} adding {total:.3f} s of silence, the longest {longest:.3f} s, before {places}"


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Player:
    started = []  # ended by process id when a check fails halfway

    def __init__(self, command, server, folder):
        self.server = server
        self.launched = time.monotonic()
        self.process = subprocess.Popen(command, cwd=folder, env=server.environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        Player.started.append(self.process)

    def wait_for_stream(self):
        deadline = time.monotonic() + HANG_GUARD
        while not self.server.short_list("sink-inputs"):
            if self.process.poll() is not None:
                raise Failure("the player ended before it played: " + self.finish()[2])
            check(time.monotonic() < deadline, "the player never opened a stream")
            time.sleep(0.01)
        return time.monotonic()

    def stop_with(self, signal_number, recorder):
        """Sends the signal and waits for the player's stream to leave the
        sink; returns the recorded frame count when the signal was sent and
        how long the stream stayed afterwards (reported, not judged)."""
        frames_at_signal = recorder.frame_count()
        sent = time.monotonic()
        self.process.send_signal(signal_number)
        wait_for_the_stream_to_leave(self.server)
        return frames_at_signal, time.monotonic() - sent

    def finish(self):
        try:
            output, errors = self.process.communicate(timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            self.process.kill()
            output, errors = self.process.communicate()
            raise Failure(f"the player never ended; it printed {output!r} {errors!r}")
        return self.process.returncode, output, errors


def wait_for_the_stream_to_leave(server):
    deadline = time.monotonic() + HANG_GUARD
    while server.short_list("sink-inputs"):
        check(time.monotonic() < deadline, "the player's stream never left the sink")
        time.sleep(0.005)


def check_stopped(recording, frames_at_signal, status, expected_status, name):
    """The status, and that the ring's backlog was dropped: a player that
    played out what it had rendered ahead would sound on for at least the
    pre-fill after the signal. Returns the seconds of sound recorded after the
    signal, which the recorder's own lag inflates."""
    check(status == expected_status, f"{name} ended with status {status}, expected {expected_status}")
    last_sound = int(sounding_frames(recording)[-1]) if sounding_frames(recording).size else 0
    late = (last_sound - frames_at_signal) / RATE
    check(late < PREFILL_SECONDS,
          f"the sink received sound {late:.3f} s after {name}: what was rendered ahead was played out")
    return late


def probe_stopped_by_sigterm(probe, server, folder, report):
    recorder = Recorder(server)
    try:
        before = recorder.frame_count()
        player = Player([probe, str(SIGNAL_BLOCKS)], server, folder)
        first, heard = recorder.first_sound_after(before, player)
        report["probe: start to first sound (s)"] = heard - player.launched
        recorder.wait_for_frames(first + (COMPARED_SECONDS + 1) * RATE)
        frames_at_signal, gone_after = player.stop_with(signal.SIGTERM, recorder)
        status, output, errors = player.finish()
        recorder.wait_for_frames(recorder.frame_count() + RATE)
    finally:
        recorder.stop()
    recording = recorder.frames()
    check(not sounding_frames(recording[:before]).size, "the sink sounded before the probe started")
    reference = counting_signal(COMPARED_SECONDS * RATE)
    start = find_start(recording, reference)
    if start is None:
        raise Failure("the probe's first 20 s are not in the recording: " +
                      describe_mismatch(recording, reference, first))
    # Everything heard up to the stop is the signal without a gap.
    last_sound = int(sounding_frames(recording)[-1])
    expected = counting_signal(last_sound + 1 - start)
    if not np.array_equal(recording[start:last_sound + 1], expected):
        raise Failure("the signal was not heard unbroken up to the stop: " +
                      describe_mismatch(recording, expected, start))
    # The whole signal was in the ring when the signal came, so a probe that
    # played the ring out would be heard to its last frame.
    heard_frames = last_sound + 1 - start
    check(heard_frames < SIGNAL_BLOCKS * BLOCK_FRAMES,
          "the probe played its whole signal after SIGTERM instead of stopping")
    report["probe: sound recorded after SIGTERM (s)"] = check_stopped(recording, frames_at_signal, status, 143,
                                                                     "SIGTERM")
    report["probe: frames of the signal dropped at SIGTERM"] = SIGNAL_BLOCKS * BLOCK_FRAMES - heard_frames
    report["probe: sink stream gone after SIGTERM (s)"] = gone_after
    check(errors == "" and output == "", f"the probe printed {output!r} {errors!r}")


def stream_gone_after_the_end(recorder, server):
    """Waits for the ended player's stream to leave the server, then records
    half a second more, in which nothing may sound."""
    wait_for_the_stream_to_leave(server)
    recorder.wait_for_frames(recorder.frame_count() + RATE // 2)


def check_probe_ended_cleanly(status, output, errors, when=""):
    check(status == 0 and output == "" and errors == "",
          f"{when}the probe ended with status {status} and printed {output!r} {errors!r}")


def probe_plays_to_the_end(probe, server, folder, report):
    # Exactly the pre-fill: the last rendered block is the last one written.
    blocks = 1722
    recorder = Recorder(server)
    try:
        before = recorder.frame_count()
        player = Player([probe, str(blocks)], server, folder)
        first, heard = recorder.first_sound_after(before, player)
        status, output, errors = player.finish()
        ended = time.monotonic()
        stream_gone_after_the_end(recorder, server)
    finally:
        recorder.stop()
    report["probe: first sound to exit after a 10 s song (s)"] = ended - heard
    check_probe_ended_cleanly(status, output, errors)
    recording = recorder.frames()
    reference = counting_signal(blocks * BLOCK_FRAMES)
    start = find_start(recording, reference)
    if start is None:
        raise Failure("the whole song is not in the recording: " + describe_mismatch(recording, reference, first))
    check(not sounding_frames(recording[:start]).size and not sounding_frames(recording[start + len(reference):]).size,
          "the sink received sound outside the song")


# The stop test's probe: a ring of 2^19 bytes (about 3 s), full when rendering
# ends, and a signal twice as long, so the drain starts from a full ring and
# the stop falls into it.
STOP_RING_BYTES = 1 << 19
STOP_SIGNAL_BLOCKS = 6 * RATE // BLOCK_FRAMES
STOP_AFTER_SECONDS = 4.5
STOPPED_SECONDS = 4


def probe_plays_through_a_stop_near_the_end(command, server, folder, report):
    """SIGSTOP near the end for longer than the ring lasts, then SIGCONT (as
    Ctrl-Z and `fg` do): every frame of the signal is still heard, in order,
    nothing follows it, and the probe ends with status 0 once it has played.
    Silence may be added where the process stood still."""
    recorder = Recorder(server)
    try:
        before = recorder.frame_count()
        player = Player(command + [str(STOP_SIGNAL_BLOCKS), str(STOP_RING_BYTES)], server, folder)
        first, _ = recorder.first_sound_after(before, player)
        recorder.wait_for_frames(first + int(STOP_AFTER_SECONDS * RATE))
        player.process.send_signal(signal.SIGSTOP)
        time.sleep(STOPPED_SECONDS)
        player.process.send_signal(signal.SIGCONT)
        status, output, errors = player.finish()
        stream_gone_after_the_end(recorder, server)
    finally:
        recorder.stop()
    check_probe_ended_cleanly(status, output, errors, when="after a stop ")
    recording = recorder.frames()
    reference = counting_signal(STOP_SIGNAL_BLOCKS * BLOCK_FRAMES)
    found = find_with_gaps(recording, reference)
    if found is None:
        heard = sounding_frames(recording[first:])
        raise Failure(f"the signal is not whole in the recording after a stop: {heard.size} of {len(reference)} "
                      "frames sounded")
    start, gaps = found
    end = start + len(reference) + sum(length for _, length in gaps)
    check(not sounding_frames(recording[:start]).size and not sounding_frames(recording[end:]).size,
          "the sink received sound outside the signal after a stop")
    report["probe: silent gaps around a stop near the end"] = describe_gaps(gaps)


def probe_recovers_when_the_server_returns(probe, server, folder, report):
    recorder = Recorder(server)
    player = Player([probe, str(SIGNAL_BLOCKS)], server, folder)
    recorder.first_sound_after(0, player)
    server.kill()
    recorder.stop()
    server.start()
    restarted = time.monotonic()
    recorder = Recorder(server)
    try:
        _, heard = recorder.first_sound_after(0, player)
        report["probe: sound again after the server restarted (s)"] = heard - restarted
        _, gone_after = player.stop_with(signal.SIGTERM, recorder)
        status = player.finish()[0]
    finally:
        recorder.stop()
    report["probe: sink stream gone after SIGTERM, once recovered (s)"] = gone_after
    check(status == 143, f"after recovering, SIGTERM ended the probe with status {status}")


def probe_gives_up_on_a_dead_server(probe, server, folder, report):
    recorder = Recorder(server)
    player = Player([probe, str(SIGNAL_BLOCKS)], server, folder)
    recorder.first_sound_after(0, player)
    killed = time.monotonic()
    server.kill()
    recorder.stop()
    status, output, errors = player.finish()
    gave_up_after = time.monotonic() - killed
    report["probe: gave up after the server died (s)"] = gave_up_after
    # The library reports its own failing calls before the program's line.
    lines = errors.splitlines()
    check(status == 1 and lines and lines[-1].startswith("nightjar: the sound output was lost"),
          f"the probe ended with status {status} and printed {output!r} {errors!r}")
    # Only a lower bound: a loaded machine can make the probe later, never sooner.
    check(gave_up_after >= 8, f"the probe gave up {gave_up_after:.1f} s after the server died")


def player_plays_its_song(player_path, server, folder, render, report):
    banner, song = render
    window = song[:COMPARED_SECONDS * RATE]
    audible = sounding_frames(window).size > 0
    recorder = Recorder(server)
    try:
        before = recorder.frame_count()
        player = Player([player_path], server, folder)
        streaming = player.wait_for_stream()
        report["player: start to open stream (s)"] = streaming - player.launched
        if audible:
            first, heard = recorder.first_sound_after(before, player)
            report["player: start to first sound (s)"] = heard - player.launched
            end_frame = first + (COMPARED_SECONDS + 1) * RATE
        else:
            end_frame = recorder.frame_count() + (COMPARED_SECONDS + 1) * RATE
        measured_from = time.monotonic()
        cpu_from = cpu_seconds(player.process.pid)
        recorder.wait_for_frames(end_frame)
        cpu = (cpu_seconds(player.process.pid) - cpu_from) / (time.monotonic() - measured_from)
        report["player: CPU while playing (share of one core)"] = cpu
        frames_at_signal, gone_after = player.stop_with(signal.SIGINT, recorder)
        status, output, errors = player.finish()
        recorder.wait_for_frames(recorder.frame_count() + RATE)
    finally:
        recorder.stop()
    recording = recorder.frames()
    check(not sounding_frames(recording[:before]).size, "the sink sounded before the player started")
    if audible:
        if find_start(recording, window) is None:
            raise Failure("the render's first 20 s are not in the recording: " +
                          describe_mismatch(recording, window, first - int(sounding_frames(window)[0])))
    else:
        # Until the song sounds the comparison can only find silence.
        report["player: note"] = "the song's first 20 s are silent, so only silence was compared"
        check(not sounding_frames(recording).size, "the silent song reached the sink as sound")
    report["player: sound recorded after Ctrl-C (s)"] = check_stopped(recording, frames_at_signal, status, 130,
                                                                     "Ctrl-C")
    report["player: sink stream gone after Ctrl-C (s)"] = gone_after
    check(output == banner and errors == "", f"the player printed {output!r} {errors!r}")


def render_song(player_path, folder):
    started = time.monotonic()
    result = subprocess.run([player_path, "-wav"], cwd=folder, capture_output=True, text=True, timeout=600)
    check(result.returncode == 0, f"-wav failed with status {result.returncode}: {result.stderr}")
    suffix = "\nWriting wav.\n"
    check(result.stdout.endswith(suffix), f"-wav printed {result.stdout!r}")
    with wave.open(os.path.join(folder, "music.wav")) as file:
        check(file.getnchannels() == 2 and file.getsampwidth() == 2 and file.getframerate() == RATE,
              "music.wav is not 16-bit stereo at 44,100 Hz")
        song = np.frombuffer(file.readframes(file.getnframes()), dtype="<i2").reshape(-1, 2)
    os.remove(os.path.join(folder, "music.wav"))
    return result.stdout[:-len(suffix)], song, time.monotonic() - started


def recorded(arguments):
    report = {}
    with tempfile.TemporaryDirectory(prefix="nightjar-live-") as folder:
        banner, song, render_time = render_song(arguments.player, folder)
        report["player: -wav render (s)"] = render_time
        server = SoundServer(folder)
        try:
            probe_stopped_by_sigterm(arguments.probe, server, folder, report)
            probe_plays_to_the_end(arguments.probe, server, folder, report)
            probe_plays_through_a_stop_near_the_end([arguments.probe], server, folder, report)
            player_plays_its_song(arguments.player, server, folder, (banner, song), report)
            probe_recovers_when_the_server_returns(arguments.probe, server, folder, report)
            probe_gives_up_on_a_dead_server(arguments.probe, server, folder, report)
        finally:
            for process in Player.started:
                stop_process(process)
            server.stop()
    for name, value in report.items():
        print(f"{name}: {value:.3f}" if isinstance(value, float) else f"{name}: {value}")


def no_device(arguments):
    if os.path.exists("/proc/asound/cards") and "no soundcards" not in open("/proc/asound/cards").read():
        print("skipped: this machine has a sound card, so it cannot be without a device")
        return
    with tempfile.TemporaryDirectory(prefix="nightjar-nodevice-") as folder:
        environment = private_environment(folder, os.path.join(folder, "no-server-here"))
        started = time.monotonic()
        result = subprocess.run([arguments.player], cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=HANG_GUARD)
        elapsed = time.monotonic() - started
    check(result.returncode == 1, f"the player ended with status {result.returncode} without a device")
    check(result.stdout.startswith("\nNightjar") and result.stdout.endswith(DEVICE_MESSAGE),
          f"the player printed {result.stdout!r}")
    check(result.stderr.startswith("nightjar: ") and result.stderr.count("\n") == 1,
          f"the player's reason was {result.stderr!r}")
    print(f"gave up after {elapsed:.3f} s with status {result.returncode}: {result.stderr.strip()}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("check", choices=["no-device", "recorded"])
    parser.add_argument("--player", required=True)
    parser.add_argument("--probe")
    arguments = parser.parse_args()
    try:
        no_device(arguments) if arguments.check == "no-device" else recorded(arguments)
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
