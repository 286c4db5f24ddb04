#!/usr/bin/env python3
"""Writes the fuzzers' seed inputs from a song folder, packed as the fuzzers
read them (files after "@@@ path" lines, song.toml first).

  seed-song            the whole song (not for the render fuzzer, which
                       would spend its time building all 13 patches)
  seed-small           a small song of every kind of line
  seed-instrument-NN   one instrument of the song with its own patch, playing
                       its first pattern at a fast tempo, the others silent:
                       the render fuzzer reaches its notes within a few blocks
  seed-links-*         symbolic links and folders, for the folder fuzzer

Usage: make_seeds.py SONG_DIR OUT_DIR source|render|folder
"""
import pathlib
import re
import sys
import tomllib

INSTRUMENTS = 13
POSITIONS = 43
# One row per block: the fastest tempo the song compiler takes.
FAST_TEMPO = 2500

SMALL_PATCH = """[settings]
play-mode = "mono"
[[voice]]
slot = 1
type = "oscillator"
program = [["saw-series", 0, 0]]
[[voice]]
slot = 32
type = "mixer"
inputs = { 1 = 1, 2 = "1:1" }
gain-1 = "-6 dB"
[[voice-modulation]]
slot = 16
type = "envelope"
attack = "10 ms"
routes = { "voice 32 gain-1" = 6 }
[[instrument]]
slot = 0
type = "voice-mix"
[[instrument]]
slot = 29
type = "amplifier"
input = 0
"""

SMALL_PATTERN = '''[a]
rows = 32
events = """
0 C#4 100 2
4 voice 32 gain-1 = -3 dB
"""
'''


def packed(song_text, files):
    return song_text + "".join(f"@@@ {path}\n{text}" for path, text in files)


def instrument_block(name, patch, order):
    quoted = ", ".join(f'"{entry}"' for entry in order)
    return f'[[instrument]]\nname = "{name}"\npatch = "{patch}"\norder = [{quoted}]\n'


def pattern_files(song_dir):
    files = {}
    for path in sorted((song_dir / "patterns").glob("*.toml")):
        files[f"patterns/{path.name}"] = path.read_text()
    return files


def defining_file(pattern, files):
    header = re.compile(r"^\[" + re.escape(pattern) + r"\]\s*(#.*)?$", re.MULTILINE)
    return next(path for path, text in files.items() if header.search(text))


def first_pattern(order):
    for entry in order:
        name = entry.split("*")[0].strip()
        if name != "-":
            return name
    return None


def main():
    song_dir = pathlib.Path(sys.argv[1])
    out = pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    song_text = (song_dir / "song.toml").read_text()
    song = tomllib.loads(song_text)
    patterns = pattern_files(song_dir)

    whole = [(path, (song_dir / path).read_text())
             for path in sorted({i["patch"] for i in song["instrument"]})]
    fuzzer = sys.argv[3]
    if fuzzer != "render":
        (out / "seed-song").write_text(packed(song_text, whole + sorted(patterns.items())))

    small_song = "tempo = 250\nposition-rows = 64\n" + "".join(
        instrument_block(f"i{i}", "p.toml", ["a*2", f"-*{POSITIONS - 2}"]) for i in range(INSTRUMENTS))
    (out / "seed-small").write_text(
        packed(small_song, [("p.toml", SMALL_PATCH), ("patterns/a.toml", SMALL_PATTERN)]))

    for number, instrument in enumerate(song["instrument"]):
        pattern = first_pattern(instrument["order"])
        blocks = []
        for i in range(INSTRUMENTS):
            if i == number:
                blocks.append(instrument_block(instrument["name"], instrument["patch"],
                                               [pattern, f"-*{POSITIONS - 1}"]))
            else:
                blocks.append(instrument_block(f"silent-{i}", "silent.toml", [f"-*{POSITIONS}"]))
        short_song = f"tempo = {FAST_TEMPO}\nposition-rows = 64\n" + "".join(blocks)
        pattern_path = defining_file(pattern, patterns)
        files = [(instrument["patch"], (song_dir / instrument["patch"]).read_text()),
                 ("silent.toml", "[settings]\n"),
                 (pattern_path, patterns[pattern_path])]
        (out / f"seed-instrument-{number:02d}").write_text(packed(short_song, files))

    if fuzzer == "folder":
        small = [("p.toml", SMALL_PATCH), ("patterns/a.toml", SMALL_PATTERN)]
        links = {
            "seed-links-loop": small + [("patterns/loop.toml => loop.toml", "")],
            "seed-links-patch": [("real.toml", SMALL_PATCH), ("p.toml => real.toml", ""),
                                 ("patterns/a.toml", SMALL_PATTERN)],
            "seed-links-folder": [("p.toml", SMALL_PATCH), ("kept/a.toml", SMALL_PATTERN),
                                  ("patterns => kept", "")],
            "seed-links-dangling": small + [("patterns/gone.toml => nothing.toml", ""), ("patterns/dir.toml/", "")],
        }
        for name, files in links.items():
            (out / name).write_text(packed(small_song, files))


if __name__ == "__main__":
    main()
