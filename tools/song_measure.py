#!/usr/bin/python3
"""song_measure: the arrangement's figures, from a render, its stems and the song source.

    build/nightjar-tool render song -o music.wav
    build/nightjar-tool stems song -o stems
    tools/song_measure.py music.wav stems [--song song]

Prints, per section of song.toml: loudness (gated, BS.1770), true peak, side/mid,
mono loss, spectral centroid, 150-400 Hz share and each stem's share of the
K-weighted energy; then the loud peaks and where they fall in the bar, the drops
compared (loudness, shares, mono loss, width below 120 Hz, 5-20 kHz against the
beat before), the groove (clap against kick per hit, who plays each
off-sixteenth and how late), the hats' spectrum and the centroid per bar of the
parts that move, and from the source the hook's chord-tone share, the arpeggio
meeting the hook, and semitone clashes between sustained notes. Needs
python3-numpy and python3-scipy.
"""
import argparse
import pathlib
import re
import tomllib
import wave

import numpy as np
from scipy import signal

RATE = 44100
ROW_SECONDS = 0.06
ROWS_PER_POSITION = 64
POSITION_SECONDS = ROW_SECONDS * ROWS_PER_POSITION
BAR_SECONDS = 32 * ROW_SECONDS
NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
CHORD_TONES = {  # pitch classes of each bar's chord, by the pad pattern's name
    "amf": ({9, 0, 4}, {5, 9, 0}), "cg": ({0, 4, 7}, {7, 11, 2}), "dme": ({2, 5, 9}, {4, 8, 11}),
    "fg": ({5, 9, 0}, {7, 11, 2}), "emam": ({4, 7, 11}, {9, 0, 4}), "last": ({9, 0, 4}, {9, 0, 4}),
}
TONAL = ["pad", "bass", "lead", "arp", "stabs", "bell", "vowel"]
BED = ["pad", "arp", "stabs", "vowel"]


def read_wav(path):
    with wave.open(str(path), "rb") as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, 2)
    return data.astype(np.float64) / 32768.0


def k_weighted(x):
    """The BS.1770 pre-filter, designed for 44.1 kHz from its analogue prototype."""
    f0, gain, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = np.tan(np.pi * f0 / RATE)
    vh = 10 ** (gain / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    b1 = [(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0]
    a1 = [1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]
    f0, q = 38.13547087602444, 0.5003270373238773
    k = np.tan(np.pi * f0 / RATE)
    a2 = [1, 2 * (k * k - 1) / (1 + k / q + k * k), (1 - k / q + k * k) / (1 + k / q + k * k)]
    y = signal.lfilter(b1, a1, x, axis=0)
    return signal.lfilter([1, -2, 1], a2, y, axis=0)


def lufs(weighted):
    """Gated integrated loudness of K-weighted stereo samples."""
    block, hop = int(0.4 * RATE), int(0.1 * RATE)
    if len(weighted) < block:
        return -np.inf
    power = np.sum(weighted ** 2, axis=1)
    cumulative = np.concatenate([[0.0], np.cumsum(power)])
    starts = np.arange(0, len(weighted) - block + 1, hop)
    blocks = (cumulative[starts + block] - cumulative[starts]) / block
    loud = -0.691 + 10 * np.log10(np.maximum(blocks, 1e-20))
    kept = blocks[loud > -70]
    if len(kept) == 0:
        return -np.inf
    relative = -0.691 + 10 * np.log10(np.mean(kept)) - 10
    kept = blocks[loud > max(-70, relative)]
    return -0.691 + 10 * np.log10(np.mean(kept))


def true_peak_db(x):
    up = signal.resample_poly(x, 4, 1, axis=0)
    return 20 * np.log10(np.max(np.abs(up)) + 1e-12)


def db(value):
    return 10 * np.log10(max(value, 1e-20))


def band_energy(x, low, high):
    f, p = signal.welch(x[:, 0] + x[:, 1], RATE, nperseg=8192)
    total = np.sum(p[(f >= 20) & (f <= 20000)])
    return np.sum(p[(f >= low) & (f < high)]) / total, f, p


def centroid(x):
    f, p = signal.welch(x[:, 0] + x[:, 1], RATE, nperseg=4096)
    keep = (f >= 20) & (f <= 20000)
    return np.sum(f[keep] * p[keep]) / max(np.sum(p[keep]), 1e-20)


def span(seconds_from, seconds_to):
    return slice(int(seconds_from * RATE), int(seconds_to * RATE))


def mono_loss(weighted):
    mid = 0.5 * (weighted[:, 0] + weighted[:, 1])
    return lufs(weighted) - lufs(np.stack([mid, mid], axis=1))


def note_number(name):
    m = re.fullmatch(r"([A-G])(#?)(-?\d)", name)
    return 12 * (int(m.group(3)) + 1) + NOTE_NAMES[m.group(1)] + (1 if m.group(2) else 0)


class SongSource:
    """The notes of song/ in song rows, with each instrument's transposition applied."""

    def __init__(self, folder):
        folder = pathlib.Path(folder)
        self.song = tomllib.loads((folder / "song.toml").read_text())
        self.patterns = {}
        for path in sorted((folder / "patterns").glob("*.toml")):
            for name, table in tomllib.loads(path.read_text()).items():
                self.patterns[name] = table["events"]
        self.sections = [(s["position"], s["name"]) for s in self.song.get("sections", [])]
        self.positions = sum(1 for _ in self.order(self.song["instrument"][0]))

    @staticmethod
    def order(instrument):
        for entry in instrument["order"]:
            name, _, count = entry.partition("*")
            for _ in range(int(count or 1)):
                yield None if name == "-" else name

    def notes(self, instrument_name):
        """(start row, end row, note, velocity) for every note of an instrument."""
        instrument = next(i for i in self.song["instrument"] if i["name"] == instrument_name)
        transpose, notes = 0, []
        for position, name in enumerate(self.order(instrument)):
            if name is None:
                continue
            for line in self.patterns[name].splitlines():
                fields = line.split("#")[0].split()
                if len(fields) >= 2 and fields[1] == "voice" and fields[3] == "transpose":
                    transpose = float(fields[5])
                elif len(fields) == 4 and re.fullmatch(r"[A-G]#?-?\d", fields[1]):
                    start = position * ROWS_PER_POSITION + int(fields[0])
                    notes.append((start, start + int(fields[3]), note_number(fields[1]) + transpose, int(fields[2])))
        return notes

    def chords(self):
        """Pitch classes of the chord at each bar, from the pad's patterns and their lift."""
        pad = self.song["instrument"][0]
        bars, lift = [], 0
        for name in self.order(pad):
            if name and name.endswith("lift"):
                lift = 2
            key = None if name is None else next((k for k in CHORD_TONES if k in name), None)
            first, second = CHORD_TONES[key] if key else (set(), set())
            bars += [{(p + lift) % 12 for p in first}, {(p + lift) % 12 for p in second}]
        return bars


def section_ranges(source):
    marks = source.sections + [(source.positions, "end")]
    return [(name, p * POSITION_SECONDS, q * POSITION_SECONDS) for (p, name), (q, _) in zip(marks, marks[1:])]


def print_sections(mix, kmix, stems, kstems, source):
    names = list(stems)
    print("section       LUFS   dBTP  side/mid  mono-loss  centroid  150-400Hz  shares % (" +
          " ".join(names) + ")")
    for name, start, end in section_ranges(source):
        s = span(start, end)
        energies = np.array([np.sum(kstems[n][s] ** 2) for n in names])
        shares = 100 * energies / max(np.sum(energies), 1e-20)
        side, mid = mix[s, 0] - mix[s, 1], mix[s, 0] + mix[s, 1]
        low_mid, _, _ = band_energy(mix[s], 150, 400)
        print(f"{name:12s} {lufs(kmix[s]):6.1f} {true_peak_db(mix[s]):6.1f} {db(np.sum(side ** 2) / np.sum(mid ** 2)):8.1f}"
              f" {mono_loss(kmix[s]):9.2f} {centroid(mix[s]):8.0f} {100 * low_mid:9.1f}   " +
              " ".join(f"{v:4.1f}" for v in shares))


def print_drops(mix, kmix, kstems, source):
    starts = {name: p for p, name in source.sections}
    first, second = starts["first drop"], starts["second drop"]
    one = span(first * POSITION_SECONDS, (first + 8) * POSITION_SECONDS)
    two_a = span(second * POSITION_SECONDS, (second + 4) * POSITION_SECONDS)
    two_b = span((second + 4) * POSITION_SECONDS, (second + 8) * POSITION_SECONDS)
    groove = span((first - 8) * POSITION_SECONDS, (first - 4) * POSITION_SECONDS)
    print(f"drops: drop 1 {lufs(kmix[one]):.1f} LUFS {true_peak_db(mix[one]):.1f} dBTP; drop 2 first half "
          f"{lufs(kmix[two_a]):.1f}, lifted half {lufs(kmix[two_b]):.1f} LUFS {true_peak_db(mix[two_b]):.1f} dBTP; "
          f"lifted half - drop 1 {lufs(kmix[two_b]) - lufs(kmix[one]):+.2f} LU; drop 1 - groove "
          f"{lufs(kmix[one]) - lufs(kmix[groove]):+.2f} LU")
    for label, s in (("drop 1", one), ("drop 2", slice(two_a.start, two_b.stop))):
        energies = {n: np.sum(k[s] ** 2) for n, k in kstems.items()}
        total = sum(energies.values())
        print(f"  {label} shares: " + ", ".join(f"{n} {100 * e / total:.1f}" for n, e in energies.items()) +
              f"; bed (pad arp stabs vowel) {100 * sum(energies[n] for n in BED if n in energies) / total:.1f} %")
    whole = kmix[slice(one.start, one.stop)], kmix[slice(two_a.start, two_b.stop)]
    print(f"  mono loss drop 1 {mono_loss(whole[0]):.2f} LU, drop 2 {mono_loss(whole[1]):.2f} LU; worst 8 bars "
          f"{max(mono_loss(kmix[span(p * POSITION_SECONDS, (p + 4) * POSITION_SECONDS)]) for p in range(0, source.positions - 3, 4)):.2f} LU"
          f"; whole song {mono_loss(kmix):.2f} LU")
    below = signal.sosfilt(signal.butter(4, 120, "low", fs=RATE, output="sos"), mix, axis=0)
    for label, s in (("drop 1", one), ("drop 2", slice(two_a.start, two_b.stop))):
        side, mid = below[s, 0] - below[s, 1], below[s, 0] + below[s, 1]
        print(f"  {label}: side/mid below 120 Hz {db(np.sum(side ** 2) / np.sum(mid ** 2)):.1f} dB")
    for label, position in (("drop 1", first), ("drop 2", second)):
        riser = span(position * POSITION_SECONDS - 0.48, position * POSITION_SECONDS)
        bar = span(position * POSITION_SECONDS, position * POSITION_SECONDS + BAR_SECONDS)
        top = lambda x: np.mean(signal.sosfilt(signal.butter(4, [5000, 20000], "band", fs=RATE, output="sos"),
                                               x[:, 0] + x[:, 1]) ** 2)
        print(f"  {label}: 5-20 kHz first bar minus the last beat before it {db(top(mix[bar]) / top(mix[riser])):+.1f} dB")


def onsets(x, floor_db=-30):
    """Times of hits: where the 2 ms energy envelope jumps above a tenth of the next 60 ms's peak."""
    hop = int(0.002 * RATE)
    mono = x[:, 0] + x[:, 1]
    envelope = np.array([np.mean(mono[i:i + hop] ** 2) for i in range(0, len(mono) - hop, hop)])
    loudest = np.max(envelope)
    times, i = [], 0
    while i < len(envelope) - 30:
        if envelope[i] > loudest * 10 ** (floor_db / 10) and envelope[i] > 10 * np.mean(envelope[max(0, i - 10):i] + 1e-20):
            times.append(i * hop / RATE)
            i += 40
        else:
            i += 1
    return np.array(times)


def print_groove(kstems, stems, source):
    starts = {name: p for p, name in source.sections}
    s = span(starts["first drop"] * POSITION_SECONDS, (starts["first drop"] + 8) * POSITION_SECONDS)
    per_hit = {}
    for name in ("kick", "clap"):
        hits = onsets(stems[name][s])
        k = kstems[name][s]
        per_hit[name] = np.median([db(np.mean(k[int(t * RATE):int((t + 0.1) * RATE)] ** 2)) for t in hits])
    clap = kstems["clap"][s]
    crack, _, _ = band_energy(stems["clap"][s], 2000, 5000)
    body, _, _ = band_energy(stems["clap"][s], 150, 400)
    print(f"groove (drop 1): clap {per_hit['clap'] - per_hit['kick']:+.1f} LU against the kick per hit (100 ms); "
          f"clap 2-5 kHz {100 * crack:.0f} %, 150-400 Hz {100 * body:.0f} %")
    kicks = [v for (_, _, _, v) in source.notes("kick")]
    common = max(set(kicks), key=kicks.count)
    print(f"  kick notes at the commonest velocity {100 * kicks.count(common) / len(kicks):.0f} %; ghost notes (velocity < 80) "
          + ", ".join(f"{n} {sum(1 for (_, _, _, v) in source.notes(n) if v < 80)}" for n in ("bass", "arp", "stabs")))
    owners = {}
    for name in ("hats", "shaker", "clap", "kick"):
        for (start, _, _, _) in source.notes(name):
            if start % 4 == 2:
                owners.setdefault(start, set()).add(name)
    shared = sum(1 for o in owners.values() if len(o) > 1)
    print(f"  off-sixteenths played {len(owners)}, by two parts or more {shared}")
    shaker = stems["shaker"][s]
    hits = onsets(shaker)
    start = starts["first drop"] * POSITION_SECONDS
    lateness = [((t + start) % (2 * ROW_SECONDS * 2)) for t in hits]
    late = [t - 2 * ROW_SECONDS for t in lateness if t > ROW_SECONDS * 1.5]
    if late:
        print(f"  shaker off-sixteenths start {1000 * np.median(late):.1f} ms late (onset at 10 % of the hit): "
              f"shuffle {100 * (2 * ROW_SECONDS + np.median(late)) / (4 * ROW_SECONDS):.1f} %")


def print_spectra(stems, source):
    hats = stems["hats"]
    share_5_12, _, _ = band_energy(hats, 5000, 12000)
    share_12, _, _ = band_energy(hats, 12000, 20000)
    print(f"hats: 5-12 kHz {100 * share_5_12:.0f} %, above 12 kHz {100 * share_12:.0f} %")
    for name in ("arp", "pad", "stabs", "lead", "hats"):
        bars = [centroid(stems[name][span(b * BAR_SECONDS, (b + 1) * BAR_SECONDS)])
                for b in range(int(len(stems[name]) / RATE / BAR_SECONDS))]
        print(f"  {name} centroid per bar (Hz): " + " ".join(f"{c:.0f}" for c in bars))


def print_peaks(mix, threshold_db=-3.0, apart_seconds=0.05):
    """Where the loud peaks fall in the bar: on the offbeat eighth, the bass's start, or elsewhere."""
    loud = np.flatnonzero(np.max(np.abs(mix), axis=1) > 10 ** (threshold_db / 20))
    events = [i for k, i in enumerate(loud) if k == 0 or i - loud[k - 1] > apart_seconds * RATE]
    offbeat = sum(1 for i in events if abs((i / RATE / ROW_SECONDS) % 8 - 4.5) < 1.5)
    print(f"peaks above {threshold_db:.0f} dBFS: {len(events)}, {offbeat} of them on the offbeat eighth")


def print_source(source):
    chords = source.chords()
    lead = source.notes("lead")
    on_chord = sum(1 for (s, _, n, _) in lead if int(n) % 12 in chords[s // 32])
    print(f"hook: {100 * on_chord / len(lead):.0f} % of {len(lead)} lead notes are chord tones")
    lead_rows = {s: int(n) % 12 for (s, _, n, _) in lead}
    arp = {s: int(n) % 12 for (s, _, n, _) in source.notes("arp")}
    same = sum(1 for s, pc in lead_rows.items() if arp.get(s) == pc)
    print(f"  the arpeggio plays the hook's pitch class on the hook's row at {100 * same / len(lead):.0f} % of its onsets")
    sustained = [(i, n) for i in TONAL for n in source.notes(i) if n[1] - n[0] >= 8]
    clashes = 0
    for a in range(len(sustained)):
        for b in range(a + 1, len(sustained)):
            (ia, (sa, ea, na, _)), (ib, (sb, eb, nb, _)) = sustained[a], sustained[b]
            if min(ea, eb) - max(sa, sb) >= 8 and round(abs(na - nb)) % 12 in (1, 11):
                clashes += 1
    print(f"  sustained notes (8 rows or more) a semitone apart for 8 rows or more: {clashes}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("wav")
    parser.add_argument("stems")
    parser.add_argument("--song", default="song")
    args = parser.parse_args()
    source = SongSource(args.song)
    mix = read_wav(args.wav)
    stems = {re.sub(r"^\d+-", "", p.stem): read_wav(p) for p in sorted(pathlib.Path(args.stems).glob("*.wav"))}
    kmix = k_weighted(mix)
    kstems = {n: k_weighted(x) for n, x in stems.items()}
    print(f"song: {lufs(kmix):.1f} LUFS, {true_peak_db(mix):.1f} dBTP")
    print_peaks(mix)
    print_sections(mix, kmix, stems, kstems, source)
    print_drops(mix, kmix, kstems, source)
    print_groove(kstems, stems, source)
    print_spectra(stems, source)
    print_source(source)


if __name__ == "__main__":
    main()
