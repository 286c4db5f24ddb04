#!/usr/bin/python3
"""Prints the polynomial coefficients, tables and split constants of
dsp/elementary_functions.h and .cpp, with the errors and checks their comments
quote.

Usage: tools/fit_elementary_functions.py

The polynomials are minimax fits by a Remez exchange in 60-digit arithmetic,
rounded to double; the errors are measured on the rounded coefficients with
double Horner evaluation, as the C++ code runs them. Needs Debian's
python3-mpmath; run it with /usr/bin/python3.
"""
import struct

import mpmath as mp

mp.mp.dps = 60
TABLE_STEPS = 64  # 2^(j/64)
LOG_INTERVALS = 128
LOG_OFFSET_BITS = 0x3fe6b00000000000  # 0.708984375, centres an interval on 1


def remez(f, a, b, degree, weight=None, grid=2000):
    """Minimises max |(p(x) - f(x)) / weight(x)| over [a, b] (weight: f)."""
    w = weight or f
    n = degree
    ref = [(a + b) / 2 - (b - a) / 2 * mp.cos(mp.pi * i / (n + 1)) for i in range(n + 2)]
    xs = [a + (b - a) * (1 - mp.cos(mp.pi * i / grid)) / 2 for i in range(grid + 1)]
    for _ in range(30):
        matrix = mp.matrix(n + 2, n + 2)
        rhs = mp.matrix(n + 2, 1)
        for i, x in enumerate(ref):
            for j in range(n + 1):
                matrix[i, j] = x**j
            matrix[i, n + 1] = (-1)**i * w(x)
            rhs[i] = f(x)
        solution = mp.lu_solve(matrix, rhs)
        c = [solution[j] for j in range(n + 1)]
        level = solution[n + 1]
        errors = [(mp.polyval(c[::-1], x) - f(x)) / w(x) for x in xs]
        runs = []  # the largest error of each run of one sign
        for x, e in zip(xs, errors):
            if runs and mp.sign(e) == mp.sign(runs[-1][1]):
                if abs(e) > abs(runs[-1][1]):
                    runs[-1] = (x, e)
            else:
                runs.append((x, e))
        while len(runs) > n + 2:
            runs.pop(0 if abs(runs[0][1]) < abs(runs[-1][1]) else -1)
        largest = max(abs(e) for e in errors)
        if len(runs) < n + 2 or abs(largest - abs(level)) / largest < mp.mpf('1e-6'):
            break
        ref = [x for x, _ in runs]
    return c


def doubles(values):
    return [float(v) for v in values]


def horner(cs, x):
    acc = cs[-1]
    for c in reversed(cs[:-1]):
        acc = c + x * acc
    return acc


def bits(x):
    return struct.unpack('<Q', struct.pack('<d', x))[0]


def log2_of(x):
    return float(mp.log(x, 2))


def measured(cs, f, a, b, weight=None, samples=4000):
    """Largest error of the rounded coefficients, evaluated in double."""
    worst = 0
    for i in range(samples + 1):
        x = a + (b - a) * i / samples
        reference = f(mp.mpf(x))
        worst = max(worst, abs((mp.mpf(horner(cs, x)) - reference) / (weight(x) if weight else reference)))
    return log2_of(worst)


def show(name, cs, error):
    print(f'{name}: error 2^{error:.2f}\n    ' + ', '.join(c.hex() for c in cs))


def small(r, series, exact):
    """exact(r), or its series where 60 digits would cancel."""
    return series(r) if abs(r) < mp.mpf('1e-15') else exact(r)


# 2^(u/64) - 1 = u Q(u).
def exp2_ratio(u):
    step = mp.log(2) / TABLE_STEPS
    return small(u, lambda u: step * (1 + u * step / 2), lambda u: mp.expm1(u * step) / u)


def exp2_fits():
    long = doubles(remez(exp2_ratio, mp.mpf(-0.5), mp.mpf(0.5), 5))
    show('exp2FractionLong', long, measured(long, exp2_ratio, -0.5, 0.5))
    table = [float(mp.mpf(2)**(mp.mpf(j) / TABLE_STEPS)) for j in range(TABLE_STEPS)] + [2.0]

    def q(cs, v):
        return v * horner(cs, v)

    around_one = doubles(remez(exp2_ratio, mp.mpf(0.5), mp.mpf(1.5), 2))
    show('exp2FractionAroundOne', around_one, measured(around_one, exp2_ratio, 0.5, 1.5))
    # s (1 + q(3/2)) against the next s (1 + q(1/2)), across the whole exponent range.
    margins = [((t1 + t1 * q(around_one, 0.5)) - (t0 + t0 * q(around_one, 1.5))) / t0
               for t0, t1 in zip(table, table[1:])]
    print(f'    smallest seam margin {min(margins):.3g} of the entry')
    from_zero = doubles(remez(exp2_ratio, mp.mpf(0), mp.mpf(1), 2))
    show('exp2FractionFromZero', from_zero, measured(from_zero, exp2_ratio, 0, 1))
    end = mp.expm1(mp.log(2) / TABLE_STEPS)
    print(f'    q(1) below 2^(1/64) - 1 by {float((end - q(from_zero, 1.0)) / end):.3g} of itself')
    # (s - 1) + s q(1) against the next s - 1, for the scales tanh reaches.
    worst = min(((t1 * 2.0**n - 1.0) - ((t0 * 2.0**n - 1.0) + t0 * 2.0**n * q(from_zero, 1.0))) / (t1 * 2.0**n)
                for n in range(48) for t0, t1 in zip(table, table[1:]))
    print(f'    smallest tanh seam margin {worst:.3g} of the entry')
    print('kExp2High / kExp2Low')
    for j in range(TABLE_STEPS):
        exact = mp.mpf(2)**(mp.mpf(j) / TABLE_STEPS)
        print(f'    0x{bits(table[j]):016x}  {float(exact - mp.mpf(table[j])).hex()}')


# log(1 + r) = r + r^2 P(r).
def log_tail(r):
    return small(r, lambda r: -mp.mpf(1) / 2 + r / 3 - r * r / 4 + r**3 / 5, lambda r: (mp.log1p(r) - r) / r**2)


def log_table():
    """Each interval's 20-bit reciprocal centre and -log of it in two parts."""
    def index(m):
        return ((bits(m) - LOG_OFFSET_BITS) % 2**64 >> 45) & (LOG_INTERVALS - 1)

    # Index i starts where the 52 fraction bits of bits(m) - offset reach i/128:
    # at m = (1 + i/128 + phi) / 2 below 1 and m = i/128 + phi above it.
    phi = (LOG_OFFSET_BITS % 2**52) / 2**52
    edges = sorted({(1 + i / 128 + phi) / 2 if i / 128 + phi < 1 else i / 128 + phi for i in range(129)} | {1.0})
    spans = {}
    for a, b in zip(edges, edges[1:]):
        spans.setdefault(index((a + b) / 2), []).append((a, b))
    rows, largest_r = [], 0
    for i in range(LOG_INTERVALS):
        a = min(x for x, _ in spans[i])
        b = max(y for _, y in spans[i])
        if a <= 1.0 < b:
            inverse = 1.0
        else:
            reciprocal = 2 / (mp.mpf(a) + b)
            scale = mp.mpf(2)**(19 - mp.floor(mp.log(reciprocal, 2)))
            inverse = float(mp.nint(reciprocal * scale) / scale)
        log_centre = -mp.log(mp.mpf(inverse))
        high = float(log_centre)
        rows.append((inverse, high, float(log_centre - mp.mpf(high))))
        largest_r = max(largest_r, abs(a * inverse - 1), abs(b * inverse - 1))
    return rows, largest_r


def log_fits():
    rows, largest_r = log_table()
    print(f'log table: |r| <= 2^{log2_of(largest_r):.2f}')
    width = mp.mpf(largest_r) * mp.mpf('1.001')
    for name, degree in (('logOnePlusShort', 2), ('logOnePlusTailLong', 5)):
        scaled = remez(lambda t: log_tail(width * t), mp.mpf(-1), mp.mpf(1), degree, weight=lambda t: mp.mpf(1),
                       grid=1000)
        cs = doubles(c / width**j for j, c in enumerate(scaled))
        error = measured(cs, log_tail, -float(width), float(width), weight=lambda r: 1.0)
        show(name, cs, error)
    print('kLogIntervals')
    for inverse, high, low in rows:
        print(f'    {{{inverse.hex()}, {high.hex()}, {low.hex()}}},')


# sin r = r + r z S(z), cos r = 1 + z C(z), z = r^2.
def sin_ratio(z):
    return small(z, lambda z: -mp.mpf(1) / 6 + z / 120, lambda z: (mp.sin(mp.sqrt(z)) / mp.sqrt(z) - 1) / z)


def cos_ratio(z):
    return small(z, lambda z: -mp.mpf(1) / 2 + z / 24, lambda z: (mp.cos(mp.sqrt(z)) - 1) / z)


def trig_fits():
    top = (mp.pi / 4)**2 * mp.mpf('1.0001')
    for name, f, degree in (('sinShort', sin_ratio, 3), ('cosShort', cos_ratio, 3), ('sinLong', sin_ratio, 5),
                            ('cosLong', cos_ratio, 6)):
        cs = doubles(remez(f, mp.mpf(0), top, degree, grid=3000))
        show(name, cs, measured(cs, f, 0, float(top), samples=20000))


def split(value, high_bits):
    """value as a high part of high_bits bits and the double nearest the rest."""
    scale = mp.mpf(2)**(high_bits - 1 - mp.floor(mp.log(abs(value), 2)))
    high = float(mp.nint(value * scale) / scale)
    return high.hex(), float(value - mp.mpf(high)).hex()


def constants():
    mp.mp.dps = 400
    half_pi = mp.pi / 2
    parts = []
    for high_bits in (33, 33, 33):
        high, _ = split(half_pi - sum(mp.mpf(float.fromhex(p)) for p in parts), high_bits)
        parts.append(high)
    parts.append(float(half_pi - sum(mp.mpf(float.fromhex(p)) for p in parts)).hex())
    print('pi/2 in four parts:', ', '.join(parts))
    print('ln 2:', split(mp.log(2), 42), ' ln 2 / 64:', split(mp.log(2) / 64, 36))
    print('log10 2:', split(mp.log10(2), 42), ' log2 e:', split(1 / mp.log(2), 53))
    words = 20
    value = int(mp.floor(2 / mp.pi * mp.mpf(2)**(64 * words)))
    print('kTwoOverPiBits:', ', '.join(f'0x{(value >> (64 * (words - 1 - i))) % 2**64:016x}' for i in range(words)))
    mp.mp.dps = 60


if __name__ == '__main__':
    exp2_fits()
    log_fits()
    trig_fits()
    constants()
