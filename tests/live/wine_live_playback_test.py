#!/usr/bin/python3
"""Live playback of the Windows program under wine, and its interrupted render.

`no-device`: with no sound server the program prints its banner and "Couldn't
open DirectSound!", gives DirectSound's reason on standard error and fails.

`recorded`: a private PulseAudio daemon with a null sink (the same as the Linux
live test's), which wine's DirectSound reaches through its PulseAudio driver;
parec records the sink's monitor while the program plays. The recording must
carry the first seconds of the program's own `-wav` render exact and in order.
A starved wine fills the device with silence when its mixer runs late, so
silent gaps between the render's frames are tolerated and reported; a changed,
missing or repeated frame is not. Ctrl-C must end the program with status 130
and silence the sink at once, without playing out what was rendered ahead. Then the probe, a 10-second
signal whose every frame differs, must be heard whole before it ends by itself,
and heard whole with nothing stale after it when it is stopped (SIGSTOP) near
the end of a full ring.

`interrupted-render`: Ctrl-C during `-wav` ends the program with status 130
and leaves the old music.wav as it was and nothing else behind.
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import live_playback_test as live  # noqa: E402  (the shared server, recorder and checks)

RATE = live.RATE
COMPARED_SECONDS = 10
DEVICE_MESSAGE = "Couldn't open DirectSound!\n"


def read_render(path):
    with wave.open(path) as file:
        live.check(file.getnchannels() == 2 and file.getsampwidth() == 2 and file.getframerate() == RATE,
                   f"{path} is not 16-bit stereo at 44,100 Hz")
        return np.frombuffer(file.readframes(file.getnframes()), dtype="<i2").reshape(-1, 2)


def plays_its_song(command, server, folder, render, report):
    window = render[:COMPARED_SECONDS * RATE]
    live.check(live.sounding_frames(window).size > 0, f"the render's first {COMPARED_SECONDS} s are silent")
    recorder = live.Recorder(server)
    try:
        before = recorder.frame_count()
        player = live.Player(command, server, folder)
        streaming = player.wait_for_stream()
        report["start to open stream (s)"] = streaming - player.launched
        first, heard = recorder.first_sound_after(before, player)
        report["start to first sound (s)"] = heard - player.launched
        measured_from = time.monotonic()
        cpu_from = live.cpu_seconds(player.process.pid)
        # Room for the gaps that a loaded machine adds.
        recorder.wait_for_frames(first + (COMPARED_SECONDS + 3) * RATE)
        report["CPU while playing (share of one core)"] = (
            (live.cpu_seconds(player.process.pid) - cpu_from) / (time.monotonic() - measured_from))
        frames_at_signal, gone_after = player.stop_with(signal.SIGINT, recorder)
        status, output, errors = player.finish()
        recorder.wait_for_frames(recorder.frame_count() + RATE)
    finally:
        recorder.stop()
    recording = recorder.frames()
    live.check(not live.sounding_frames(recording[:before]).size, "the sink sounded before the program started")
    found = live.find_with_gaps(recording, window)
    if found is None:
        raise live.Failure(f"the render's first {COMPARED_SECONDS} s are not in the recording, even allowing for "
                           "added silence: " + live.describe_mismatch(recording, window, first))
    report["silent gaps in the first 10 s"] = live.describe_gaps(found[1])
    report["sound recorded after Ctrl-C (s)"] = live.check_stopped(recording, frames_at_signal, status, 130, "Ctrl-C")
    report["sink stream gone after Ctrl-C (s)"] = gone_after
    live.check(output.startswith("\nNightjar") and "Couldn't" not in output, f"the program printed {output!r}")
    if errors:
        report["standard error"] = repr(errors)


def probe_plays_to_the_end(command, server, folder, report):
    """A 10-second signal whose every frame differs, played whole: the program
    lets it all be heard, then closes the device and ends with status 0."""
    blocks = 1722  # exactly the pre-fill: the last rendered block is the last one written
    recorder = live.Recorder(server)
    try:
        before = recorder.frame_count()
        player = live.Player(command + [str(blocks)], server, folder)
        recorder.first_sound_after(before, player)
        status, output, errors = player.finish()
        live.stream_gone_after_the_end(recorder, server)
    finally:
        recorder.stop()
    live.check(status == 0 and output == "", f"the probe ended with status {status} and printed {output!r} {errors!r}")
    recording = recorder.frames()
    signal_frames = live.counting_signal(blocks * live.BLOCK_FRAMES)
    found = live.find_with_gaps(recording, signal_frames)
    live.check(found is not None, "the probe's signal is not whole in the recording, even allowing for added silence")
    start, gaps = found
    end = start + len(signal_frames) + sum(length for _, length in gaps)
    live.check(not live.sounding_frames(recording[:start]).size and not live.sounding_frames(recording[end:]).size,
               "the sink received sound outside the probe's signal")
    report["probe: silent gaps in its 10 s"] = live.describe_gaps(gaps)


def recorded(arguments):
    report = {}
    render = read_render(arguments.render)
    with tempfile.TemporaryDirectory(prefix="nightjar-wine-live-") as folder:
        server = live.SoundServer(folder)
        try:
            plays_its_song(arguments.wine + [arguments.program], server, folder, render, report)
            probe_plays_to_the_end(arguments.wine + [arguments.probe], server, folder, report)
            live.probe_plays_through_a_stop_near_the_end(arguments.wine + [arguments.probe], server, folder, report)
        finally:
            for process in live.Player.started:
                live.stop_process(process)
            server.stop()
    for name, value in report.items():
        print(f"{name}: {value:.3f}" if isinstance(value, float) else f"{name}: {value}")


def no_device(arguments):
    with tempfile.TemporaryDirectory(prefix="nightjar-wine-nodevice-") as folder:
        environment = live.private_environment(folder, os.path.join(folder, "no-server-here"))
        started = time.monotonic()
        result = subprocess.run(arguments.wine + [arguments.program], cwd=folder, env=environment,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=live.HANG_GUARD)
        elapsed = time.monotonic() - started
    live.check(result.returncode != 0, "the program reported success without a device")
    live.check(result.stdout.startswith("\nNightjar") and result.stdout.endswith(DEVICE_MESSAGE),
               f"the program printed {result.stdout!r}")
    live.check(result.stderr.startswith("nightjar: cannot open the sound output: DirectSoundCreate failed"),
               f"the program's reason was {result.stderr!r}")
    print(f"gave up after {elapsed:.3f} s with status {result.returncode}: {result.stderr.strip()}")


def interrupted_render(arguments):
    """Ctrl-C (SIGINT, which wine turns into the console's Ctrl-C event) while
    `-wav` renders: the program ends with status 130, the old music.wav is
    left as it was and no temporary file remains."""
    with tempfile.TemporaryDirectory(prefix="nightjar-wine-interrupted-") as folder:
        old = b"the old render"
        with open(os.path.join(folder, "music.wav"), "wb") as file:
            file.write(old)
        process = subprocess.Popen(arguments.wine + [arguments.program, "-wav"], cwd=folder,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        printed = b""
        try:
            while b"Writing wav." not in printed:
                chunk = process.stdout.read1(4096)
                live.check(chunk, f"the program ended before it rendered: {printed!r}")
                printed += chunk
            process.send_signal(signal.SIGINT)
            output, errors = process.communicate(timeout=live.HANG_GUARD)
        finally:
            live.stop_process(process)
        live.check(process.returncode == 130,
                   f"an interrupted render ended with status {process.returncode}: {errors!r}")
        left = sorted(os.listdir(folder))
        live.check(left == ["music.wav"], f"an interrupted render left {left}")
        with open(os.path.join(folder, "music.wav"), "rb") as file:
            live.check(file.read() == old, "an interrupted render changed the old music.wav")
    print("Ctrl-C during -wav: status 130, the old music.wav intact, nothing left behind")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("check", choices=["no-device", "recorded", "interrupted-render"])
    parser.add_argument("--program", required=True, help="nightjar.exe")
    parser.add_argument("--wine", default="wine", help="the wine loader, with any arguments, as one string")
    parser.add_argument("--render", help="the program's music.wav, for `recorded`")
    parser.add_argument("--probe", help="nightjar_live_probe.exe, for `recorded`")
    arguments = parser.parse_args()
    arguments.wine = arguments.wine.split()
    arguments.program = os.path.abspath(arguments.program)
    if arguments.probe:
        arguments.probe = os.path.abspath(arguments.probe)
    try:
        {"no-device": no_device, "recorded": recorded, "interrupted-render": interrupted_render}[arguments.check](
            arguments)
    except live.Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
