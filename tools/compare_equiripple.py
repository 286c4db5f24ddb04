#!/usr/bin/python3
"""Compares the synthesizer's equiripple designs with scipy's remez.

Usage: fir_design_taps | tools/compare_equiripple.py

Reads the designs printed by the fir_design_taps tool, designs each again with
scipy.signal.remez (same bands, weights, grid density and iteration limit) and
prints the largest tap difference and both responses' band figures.
Needs Debian's python3-scipy; run it with /usr/bin/python3.
"""
import sys

import numpy as np
from scipy import signal


def read_designs(stream):
    designs = []
    for line in stream:
        fields = line.split()
        if not fields:
            continue
        if fields[0] == "design":
            tap_count = int(fields[1])
            pass_edge, transition, stopband_db, ripple_db = map(float, fields[2:6])
            designs.append({"taps": [], "count": tap_count, "pass_edge": pass_edge, "transition": transition,
                            "stopband_db": stopband_db, "ripple_db": ripple_db})
        else:
            designs[-1]["taps"].append(float(fields[0]))
    return designs


def band_figures(taps, pass_edge, stop_edge):
    frequencies, response = signal.freqz(taps, worN=1 << 18, fs=1.0)
    gain = np.abs(response)
    passband = gain[frequencies <= pass_edge]
    stopband = gain[frequencies >= stop_edge]
    ripple_db = np.max(np.abs(20.0 * np.log10(passband)))
    stop_db = 20.0 * np.log10(np.max(stopband))
    return ripple_db, stop_db


def main():
    worst = 0.0
    for design in read_designs(sys.stdin):
        ours = np.array(design["taps"])
        assert len(ours) == design["count"]
        stop_deviation = 10.0 ** (design["stopband_db"] * 0.05)
        pass_deviation = 1.0 - 10.0 ** (-0.05 * design["ripple_db"])
        stop_edge = design["pass_edge"] + design["transition"]
        reference = signal.remez(design["count"], [0.0, design["pass_edge"], stop_edge, 0.5], [1.0, 0.0],
                                 weight=[stop_deviation / pass_deviation, 1.0], fs=1.0, maxiter=40,
                                 grid_density=16)
        difference = np.max(np.abs(ours - reference))
        worst = max(worst, difference)
        ours_ripple, ours_stop = band_figures(ours, design["pass_edge"], stop_edge)
        ref_ripple, ref_stop = band_figures(reference, design["pass_edge"], stop_edge)
        print(f"{design['count']} taps: largest tap difference {difference:.3e} "
              f"(largest tap {np.max(np.abs(reference)):.6f}); "
              f"ours: ripple {ours_ripple:.4f} dB, stop band {ours_stop:.2f} dB; "
              f"scipy: ripple {ref_ripple:.4f} dB, stop band {ref_stop:.2f} dB")
    print(f"largest tap difference over all designs: {worst:.3e}")


if __name__ == "__main__":
    main()
