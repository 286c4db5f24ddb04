#!/usr/bin/python3
"""`nightjar-tool play` recorded through a private sound server.

Starts the PulseAudio daemon of live_playback_test.py (a null sink whose
monitor parec records) and checks what the tool plays against renders of the
song, bit for bit: `--from P` from the first recorded sample on; `--loop A-A`
two passes of the render's blocks of that position, back to back; `--watch`
while the test breaks a pattern file (the compiler's file:line message, the
music going on unchanged), mends it with a pattern edit ahead of the play
position and then edits a patch: the recording is the old render up to the
reported row, the render with the pattern edit from there, and the render
with both edits from the patch edit's row on, without a gap.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import live_playback_test as live  # noqa: E402
from live_playback_test import Failure, check  # noqa: E402

RATE = 44100
BLOCK_FRAMES = 256
# A lead that a busy machine keeps without a gap; the default is shorter.
LEAD_MS = "1000"

FROM_POSITION = 13
LOOP_POSITIONS = (4, 5)
# Ahead of FROM_POSITION: hook-cadence is first played at position 15; the
# edit softens its first note.
PATTERN_FILE = "patterns/dusk-lead.toml"
PATTERN_EDIT = (" 0 A5   118 5\n 6 F5   104 5\n12 G5   116 10\n", " 0 A5    90 5\n 6 F5   104 5\n12 G5   116 10\n")
PATCH_FILE = "instruments/hats.toml"
PATCH_EDIT = ('gain = "12.3 dB"', 'gain = "10 dB"')
HEARD = re.compile(r"^heard from position (\d+) row (\d+): instruments (.+) \((-?\d+) ms after the save\)$")


def row_start_blocks(tempo, rows):
    """Where the player's row clock starts each row, by the same arithmetic."""
    samples_per_row = 44100.0 / (tempo * 0.06666666666666667)
    row_clock = samples_per_row - BLOCK_FRAMES
    starts = []
    block = 0
    while len(starts) <= rows:
        row_clock += BLOCK_FRAMES
        if samples_per_row <= row_clock:
            row_clock -= samples_per_row
            starts.append(block)
        block += 1
    return starts


class Song:
    """The song folder's render and where its order positions begin."""

    def __init__(self, tool, folder, work):
        output = os.path.join(work, "render.wav")
        result = subprocess.run([tool, "render", folder, "-o", output], capture_output=True, text=True, timeout=600)
        check(result.returncode == 0, f"render failed: {result.stderr}")
        with wave.open(output) as file:
            self.frames = np.frombuffer(file.readframes(file.getnframes()), dtype="<i2").reshape(-1, 2)
        os.remove(output)
        # position-rows = 64 and tempo 250 in the song under test.
        self.blocks = row_start_blocks(250.0, 2816)

    def position_frame(self, position, row=0):
        return self.blocks[position * 64 + row] * BLOCK_FRAMES


class Tool:
    """nightjar-tool play, its standard error read line by line as it comes."""

    def __init__(self, command, server, folder):
        self.process = subprocess.Popen(command, cwd=folder, env=server.environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        live.Player.started.append(self.process)
        self.lines = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._collect, daemon=True)
        self.thread.start()

    def _collect(self):
        for line in self.process.stderr:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def wait_for_line(self, pattern, after=0):
        deadline = time.monotonic() + live.HANG_GUARD
        while time.monotonic() < deadline:
            with self.lock:
                for index, line in enumerate(self.lines[after:], after):
                    match = re.search(pattern, line)
                    if match:
                        return index, match
            check(self.process.poll() is None, f"the tool ended early: {self.lines}")
            time.sleep(0.01)
        raise Failure(f"no line matching {pattern!r} within {live.HANG_GUARD} s; the tool printed {self.lines}")

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        try:
            self.process.wait(live.HANG_GUARD)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure(f"the tool did not stop within {live.HANG_GUARD} s of Ctrl-C")
        self.thread.join(live.HANG_GUARD)
        return self.process.returncode


def record_play(server, folder, command, seconds, during=None):
    """Records `command` from its first sound for `seconds`; `during(tool,
    recorder)` runs once it sounds. Returns the recording from the first
    sounding frame on and the tool."""
    recorder = live.Recorder(server)
    try:
        before = recorder.frame_count()
        tool = Tool(command, server, folder)
        first, _ = recorder.first_sound_after(before, timeout=live.HANG_GUARD)
        if during:
            during(tool, recorder)
        recorder.wait_for_frames(recorder.frame_count() + int(seconds * RATE), timeout=seconds + live.HANG_GUARD)
        # What arrived before Ctrl-C was played before it.
        until = recorder.frame_count()
        status = tool.stop()
        check(status == 130, f"Ctrl-C ended the tool with status {status}: {tool.lines}")
    finally:
        recorder.stop()
    return recorder.frames()[first:until], tool


def expect_prefix(recording, reference, what):
    """The recording, from its first sound, begins with the reference, whose first frame sounds."""
    length = min(len(recording), len(reference))
    check(length > RATE, f"{what}: only {length} frames recorded")
    differing = np.flatnonzero(np.any(recording[:length] != reference[:length], axis=1))
    if differing.size:
        at = int(differing[0])
        silent = np.flatnonzero(np.any(recording[at:] != 0, axis=1))
        gap = f"; {int(silent[0])} silent frames follow there" if silent.size and silent[0] > 0 else ""
        raise Failure(f"{what}: {differing.size} of {length} frames differ from the render, the first at "
                      f"{at / RATE:.3f} s{gap}")
    return length


def first_sounding(frames):
    return int(live.sounding_frames(frames)[0])


def plays_from_a_position(tool, server, folder, song, song_folder, report):
    start = song.position_frame(FROM_POSITION)
    reference = song.frames[start:]
    # The recording starts with the first frame that sounds.
    reference = reference[first_sounding(reference):]
    recording, _ = record_play(server, folder, [tool, "play", song_folder, "--from", str(FROM_POSITION),
                                                "--lead", LEAD_MS], 6)
    compared = expect_prefix(recording, reference, f"--from {FROM_POSITION}")
    report["--from: seconds compared"] = compared / RATE


def loops_a_position(tool, server, folder, song, song_folder, report):
    first, end = song.position_frame(LOOP_POSITIONS[0]), song.position_frame(LOOP_POSITIONS[1] + 1)
    one_pass = song.frames[first:end]
    reference = np.concatenate([one_pass, one_pass, one_pass[:RATE]])
    reference = reference[first_sounding(reference):]
    seconds = len(reference) / RATE
    loop = f"{LOOP_POSITIONS[0]}-{LOOP_POSITIONS[1]}"
    recording, process = record_play(server, folder, [tool, "play", song_folder, "--loop", loop, "--lead", LEAD_MS],
                                     seconds)
    expect_prefix(recording, reference, f"--loop {loop} (the tool printed {process.lines})")
    report["--loop: passes compared"] = 2


def edited_copy(source, work, name, edits):
    folder = os.path.join(work, name)
    shutil.copytree(source, folder)
    for path, (old, new) in edits:
        replace_in(os.path.join(folder, path), old, new)
    return folder


def replace_in(path, old, new):
    with open(path) as file:
        text = file.read()
    check(old in text, f"{path} holds no {old!r}")
    with open(path + ".new", "w") as file:
        file.write(text.replace(old, new, 1))
    os.replace(path + ".new", path)


def hears_edits(tool, server, folder, song, song_folder, work, report):
    pattern_song = Song(tool, edited_copy(song_folder, work, "pattern", [(PATTERN_FILE, PATTERN_EDIT)]), work)
    both_song = Song(tool, edited_copy(song_folder, work, "both", [(PATTERN_FILE, PATTERN_EDIT),
                                                                    (PATCH_FILE, PATCH_EDIT)]), work)
    playing = edited_copy(song_folder, work, "playing", [])
    swaps = {}

    def edit(tool_process, recorder):
        pattern_path = os.path.join(playing, PATTERN_FILE)
        with open(pattern_path) as file:
            original = file.read()
        with open(pattern_path, "w") as file:
            file.write(original.replace("events = ", "events == ", 1))
        index, match = tool_process.wait_for_line(r"^(\S+):(\d+): ")
        check(match.group(1).endswith(PATTERN_FILE), f"the error names {match.group(1)}")
        replace_in(pattern_path, PATTERN_EDIT[0], PATTERN_EDIT[1])
        with open(pattern_path) as file:
            mended = file.read().replace("events == ", "events = ", 1)
        with open(pattern_path, "w") as file:
            file.write(mended)
        index, match = tool_process.wait_for_line(HEARD.pattern, after=index + 1)
        swaps["pattern"] = match
        replace_in(os.path.join(playing, PATCH_FILE), PATCH_EDIT[0], PATCH_EDIT[1])
        _, match = tool_process.wait_for_line(HEARD.pattern, after=index + 1)
        swaps["patch"] = match

    recording, tool_process = record_play(server, folder, [tool, "play", playing, "--from", str(FROM_POSITION),
                                                           "--watch", "--lead", LEAD_MS], 1.5, edit)
    at = {}
    for name, match in swaps.items():
        at[name] = song.position_frame(int(match.group(1)), int(match.group(2)))
        report[f"--watch: {name} edit heard (ms after the save)"] = int(match.group(4))
        report[f"--watch: {name} edit"] = f"position {match.group(1)} row {match.group(2)}: {match.group(3)}"
    check("lead" in swaps["pattern"].group(3) and "hats" in swaps["patch"].group(3),
          f"the edits touched {swaps['pattern'].group(3)} and {swaps['patch'].group(3)}")
    check(at["pattern"] <= at["patch"], "the patch edit was heard before the pattern edit")
    start = song.position_frame(FROM_POSITION)
    reference = np.concatenate([song.frames[start:at["pattern"]], pattern_song.frames[at["pattern"]:at["patch"]],
                                both_song.frames[at["patch"]:]])
    reference = reference[first_sounding(reference):]
    compared = expect_prefix(recording, reference, "--watch")
    check(compared >= at["patch"] - start, "the recording ended before the patch edit was heard")
    # The edits make a difference where they are heard.
    check(not np.array_equal(song.frames[at["pattern"]:at["patch"]], pattern_song.frames[at["pattern"]:at["patch"]])
          or not np.array_equal(pattern_song.frames[at["patch"]:], both_song.frames[at["patch"]:]),
          "the edits change nothing the recording could show")


# The speed of playing as an instrument, on the song at position 28: an edit
# to the bass's rows just ahead, a patch edit to an average instrument and to
# the pad, the dearest.
BENCH_POSITION = 28
BENCH_PATTERN_EDIT = ("patterns/dusk-bass.toml", ('[bass-roll-cg]\n# rolling sixteenths, C | G\nevents = """\n 2 C3    84 2',
                                                 '[bass-roll-cg]\n# rolling sixteenths, C | G\nevents = """\n 2 C3    70 2'))
# The patch edits lower a gain by 1 dB, whatever the song sets it to now.
# A loop late in the song, played for this many passes: only the first two
# render the song up to it.
BENCH_LOOP = 42
BENCH_LOOP_PASSES = 5
BENCH_PATCH_EDITS = [("bell", "instruments/bell.toml", "gain"), ("pad", "instruments/dusk-pad.toml", "gain-1")]


def lower_gain(path, key):
    with open(path) as file:
        text = file.read()
    pattern = re.compile(rf'^{re.escape(key)} = "(-?[0-9.]+) dB"$', re.MULTILINE)
    match = pattern.search(text)
    check(match is not None, f"{path} sets no {key} in dB")
    lowered = f'{key} = "{float(match.group(1)) - 1:g} dB"'
    replace_in(path, match.group(0), lowered)


def load_average():
    with open("/proc/loadavg") as file:
        return file.read().split()[0]


def late_loop(tool, playing, server, work, recorder, song_blocks):
    """Start-up of a loop late in the song, and the silence its jumps back
    play when the loop's start is not ready in time."""
    loop = f"{BENCH_LOOP}-{BENCH_LOOP}"
    load, launched = load_average(), time.monotonic()
    process = Tool([tool, "play", playing, "--loop", loop], server, work)
    first, heard = recorder.first_sound_after(recorder.frame_count(), timeout=live.HANG_GUARD)
    started_cpu = live.cpu_seconds(process.process.pid)
    pass_frames = (song_blocks[(BENCH_LOOP + 1) * 64] - song_blocks[BENCH_LOOP * 64]) * BLOCK_FRAMES
    recorder.wait_for_frames(first + BENCH_LOOP_PASSES * pass_frames, timeout=live.HANG_GUARD)
    passes_cpu = live.cpu_seconds(process.process.pid) - started_cpu
    process.stop()
    silent = [int(match.group(1)) for line in process.lines
              for match in [re.search(r"(\d+) block\(s\) of silence so far", line)] if match]
    return [(f"--loop {loop}: start to first sound", f"{heard - launched:.2f} s", f"{started_cpu:.2f} s", load),
            (f"--loop {loop}: blocks of silence in {BENCH_LOOP_PASSES} passes of {pass_frames / RATE:.2f} s",
             str(max(silent, default=0)), f"{passes_cpu:.2f} s", load_average())]


def bench(tool, song_folder, work):
    """Prints the figures of scripts/bench: start-up of --from 28, and save to
    sound of the edits as the tool reports them, each with the processor time
    the tool spent meanwhile (all its threads, playback included) and the
    machine's load average as it began."""
    server = live.SoundServer(work)
    rows = []
    try:
        playing = edited_copy(song_folder, work, "bench", [])
        song_blocks = row_start_blocks(250.0, 2816)
        recorder = live.Recorder(server)
        try:
            load = load_average()
            launched = time.monotonic()
            process = Tool([tool, "play", playing, "--from", str(BENCH_POSITION), "--watch"], server, work)
            first, heard = recorder.first_sound_after(0, timeout=live.HANG_GUARD)
            rows.append((f"--from {BENCH_POSITION}: start to first sound", f"{heard - launched:.2f} s",
                         f"{live.cpu_seconds(process.process.pid):.2f} s", load))
            # The edit is saved when the next position's bass rows, changed
            # from row 2 on, are due 150 ms later: heard at that row, it meets
            # the target; missed, it is heard where its instrument has caught up.
            next_position = (song_blocks[(BENCH_POSITION + 1) * 64 + 2] - song_blocks[BENCH_POSITION * 64]) * BLOCK_FRAMES
            recorder.wait_for_frames(first + next_position - int(0.15 * RATE), timeout=live.HANG_GUARD)
            saved_at = recorder.frame_count()
            load, cpu = load_average(), live.cpu_seconds(process.process.pid)
            path, (old, new) = BENCH_PATTERN_EDIT
            replace_in(os.path.join(playing, path), old, new)
            index, match = process.wait_for_line(HEARD.pattern)
            due = (first + next_position - saved_at) * 1000 // RATE
            rows.append((f"pattern edit ({match.group(3)}), its first row due about {due} ms after the save: heard after",
                         f"{match.group(4)} ms", f"{live.cpu_seconds(process.process.pid) - cpu:.2f} s", load))
            for name, path, key in BENCH_PATCH_EDITS:
                load, cpu = load_average(), live.cpu_seconds(process.process.pid)
                lower_gain(os.path.join(playing, path), key)
                index, match = process.wait_for_line(HEARD.pattern, after=index + 1)
                rows.append((f"patch edit of the {name} at position {match.group(1)} ({match.group(3)}): heard after",
                             f"{match.group(4)} ms", f"{live.cpu_seconds(process.process.pid) - cpu:.2f} s", load))
            process.stop()
            rows += late_loop(tool, playing, server, work, recorder, song_blocks)
        finally:
            recorder.stop()
    finally:
        for started in live.Player.started:
            live.stop_process(started)
        server.stop()
    for row in rows:
        print("| " + " | ".join(row) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--song", required=True)
    parser.add_argument("--only", choices=["from", "loop", "watch"], help="run one check only")
    parser.add_argument("--bench", action="store_true", help="measure instead of checking")
    arguments = parser.parse_args()
    arguments.tool, arguments.song = os.path.abspath(arguments.tool), os.path.abspath(arguments.song)
    report = {}
    if arguments.bench:
        with tempfile.TemporaryDirectory(prefix="nightjar-play-bench-") as work:
            try:
                bench(arguments.tool, arguments.song, work)
            except Failure as failure:
                print(f"FAILED: {failure}", file=sys.stderr)
                return 1
        return 0
    try:
        with tempfile.TemporaryDirectory(prefix="nightjar-play-") as work:
            song = Song(arguments.tool, arguments.song, work)
            server = live.SoundServer(work)
            try:
                if arguments.only in (None, "from"):
                    plays_from_a_position(arguments.tool, server, work, song, arguments.song, report)
                if arguments.only in (None, "loop"):
                    loops_a_position(arguments.tool, server, work, song, arguments.song, report)
                if arguments.only in (None, "watch"):
                    hears_edits(arguments.tool, server, work, song, arguments.song, work, report)
            finally:
                for process in live.Player.started:
                    live.stop_process(process)
                server.stop()
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    for name, value in report.items():
        print(f"{name}: {value:.3f}" if isinstance(value, float) else f"{name}: {value}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
