#!/usr/bin/env python3
"""Writes signal_reference_data.inc: a fixture of weekly bars and, for every
bar, the nine signal series and the signal degree, computed here by a plain
reference that follows the engine's rules step by step. Python floats are
doubles; f32() rounds to single wherever a value is stored as a single or a
rule names a single-precision step.

Run: python3 tests/signal/signal_reference.py > tests/signal/signal_reference_data.inc
"""
import random
import struct

SLOTS = 302


def f32(x):
    """x rounded to single; None when it does not fit (a skipped value)."""
    try:
        return struct.unpack('<f', struct.pack('<f', x))[0]
    except OverflowError:
        return None


def store(series, k, value):
    r = f32(value)
    if r is not None and r == r:
        series[k] = r


def make_bars():
    """120 bars: no prices before bar 20 (volume 1, as loading leaves them),
    then a random walk in tenths with some unchanged closes, candles that close
    at their open, large volumes (above 2^24) and four bars without volume."""
    rnd = random.Random(20240607)
    o, h, l, c = ([0.0] * SLOTS for _ in range(4))
    v = [0.0] * SLOTS
    price = 1523.4
    for k in range(1, 121):
        if k < 20:
            v[k] = 1.0
            continue
        move = rnd.choice([-3, -2, -1, 0, 0, 1, 1, 2, 3, 4]) * rnd.choice([0.7, 1.3, 2.9, 11.1])
        open_ = round(price + rnd.choice([-1, 0, 0, 1]) * 2.3, 1)
        price = round(max(price + move, 100.0), 1)
        high = round(max(open_, price) + rnd.choice([0.0, 0.5, 3.2, 8.8]), 1)
        low = round(min(open_, price) - rnd.choice([0.0, 0.4, 2.6, 9.1]), 1)
        o[k], h[k], l[k], c[k] = f32(open_), f32(high), f32(low), f32(price)
        if k % 9 == 0:
            o[k] = c[k]  # a candle that closes at its open counts as falling
        v[k] = float(rnd.choice([120000, 3500000, 17000000, 42000000]) + rnd.randrange(1000))
        if 70 <= k <= 73:
            v[k] = 0.0
    return o, h, l, c, v


def compute(o, h, l, c, v, e):
    z = lambda: [0.0] * SLOTS
    rsi, psy, shld, std, svs, pr, cd, rci, cvb = (z() for _ in range(9))

    for i in range(15, e + 1):
        up = down = 0.0
        for j in range(i - 13, i + 1):
            if c[j - 1] < c[j]:
                up += c[j] - c[j - 1]
            if c[j - 1] > c[j]:
                down += c[j - 1] - c[j]
        d = down / 14
        u = up / 14
        if u == 0:
            u = 0.000001
        store(rsi, i, 100 / (d / u + 1))

    for i in range(13, e + 1):
        n = g = 0
        for j in range(i - 11, i + 1):
            if c[j - 1] < c[j]:
                n, g = n + 1, 1
            if c[j - 1] > c[j]:
                g = 0
            if g == 1 and c[j - 1] == c[j]:
                n, g = n + 1, 0
        store(psy, i, n / 12 * 100)

    work = z()

    def vwma_pass(m):
        pv = sum(c[k] * v[k] for k in range(1, m + 1))
        vs = sum(v[k] for k in range(1, m + 1))
        if vs != 0:
            store(work, m, pv / vs)
        for k in range(m + 1, e + 1):
            pv = (pv - c[k - m] * v[k - m]) + c[k] * v[k]
            vs = (vs - v[k - m]) + v[k]
            if vs != 0:
                store(work, k, pv / vs)

    def smooth(x, f, a, d):
        s = z()
        s[f] = x[f]
        for k in range(f + 1, e + 1):
            store(s, k, (x[k] - s[k - 1]) * a / d + s[k - 1])
        return s

    def deviation(value, base, first):
        out = z()
        for k in range(first, e + 1):
            if base[k] != 0:
                store(out, k, (value[k] - base[k]) / base[k] * 100)
        return out

    vwma_pass(13)
    hld = z()
    for k in range(13, e + 1):
        if c[k] == 0:
            hld[k] = hld[k - 1]
        elif work[k] != 0:
            ext = h[k] if work[k] < c[k] else l[k]
            store(hld, k, (ext - work[k]) / work[k] * 100)
    shld = smooth(hld, 13, 2, 13)

    def turnover_average(m):
        out = z()
        t = sum(v[k] * c[k] for k in range(1, m + 1))
        store(out, m, t / m)
        for k in range(m + 1, e + 1):
            t = t - v[k - m] * c[k - m]
            t = t + v[k] * c[k]
            store(out, k, t / m)
        return out

    ta4, ta13 = turnover_average(4), turnover_average(13)
    std = smooth(deviation(ta4, ta13, 13), 13, 1, 3)

    vwma_pass(4)
    vwma4 = work[:]
    vwma_pass(13)
    vwma13 = work[:]
    svs = smooth(deviation(vwma4, vwma13, 13), 13, 2, 6)

    for i in range(31, e + 1):
        hi = h[i - 29]
        for j in range(i - 29, i):
            if h[j] > hi:
                hi = h[j]
        lo = hi
        for j in range(i - 29, i):
            if l[j] < lo:
                lo = l[j]
        rng = f32(hi - lo)
        if rng != 0:
            store(pr, i, f32(f32(f32(hi - c[i]) / rng) * 100))

    ca = z()
    s = 0.0
    for k in range(1, 27):
        s = f32(s + c[k])
    store(ca, 26, s / 26)
    for k in range(27, e + 1):
        s = f32(f32(s - c[k - 26]) + c[k])
        store(ca, k, s / 26)
    cd = deviation(c, ca, 27)

    for i in range(10, e + 1):
        window = c[i - 8:i + 1]
        ssum = 0
        for p in range(1, 10):
            rank = 1 + sum(1 for x in window if x < window[p - 1])
            ssum += (p - rank) ** 2
        rci[i] = f32(f32(1 - f32(6 * ssum / 720)) * 100)

    for i in range(7, e + 1):
        r = fall = t = 0.0
        for j in range(i - 5, i + 1):
            if o[j] < c[j]:
                r += v[j]
            else:
                fall += v[j]
            t += v[j]
        if t != 0:
            store(cvb, i, (r - fall) / t * 100)

    # In the order of the scale table.
    return [shld, std, svs, rci, rsi, psy, cvb, pr, cd]


SCALES = [(12, 2, 13, 'd'), (30, 5, 13, 'd'), (8, 2, 9, 'd'), (90, 10, 19, 'd'), (90, 10, 9, 'd'),
          (90, 10, 9, 'd'), (90, 10, 19, 'd'), (90, 10, 9, 'a'), (30, 5, 13, 'd')]


def degree(values):
    total = 0.0
    for x, (top, step, n, direction) in zip(values, SCALES):
        thresholds = [top - i * step for i in range(n)]
        if direction == 'd':
            k = sum(1 for t in thresholds if x <= t)
        else:
            k = sum(1 for t in thresholds if x > t)
        total += f32(k * 100 / n)
    return f32(100 - f32(total / 9))


def fmt(x):
    """Nine significant digits give every single back exactly."""
    text = '%.9g' % x
    return text if ('.' in text or 'e' in text) else text + '.0'


def main():
    e = 120
    o, h, l, c, v = make_bars()
    series = compute(o, h, l, c, v, e)
    print('// Generated by signal_reference.py; do not edit.')
    print('// Bars 1..%d: open, high, low, close, volume.' % e)
    print('constexpr int kReferenceLastBar = %d;' % e)
    print('constexpr ReferenceBar kReferenceBars[] = {')
    for k in range(1, e + 1):
        print('    {%sf, %sf, %sf, %sf, %s},' % (fmt(o[k]), fmt(h[k]), fmt(l[k]), fmt(c[k]), fmt(v[k])))
    print('};')
    print('// Bars 1..%d: the nine series in scale order, then the signal degree (0 below 31).' % e)
    print('constexpr ReferenceRow kReferenceRows[] = {')
    for k in range(1, e + 1):
        row = [s[k] for s in series]
        d = degree(row) if k >= 31 else 0.0
        print('    {{%s}, %sf},' % (', '.join(fmt(x) + 'f' for x in row), fmt(d)))
    print('};')


if __name__ == '__main__':
    main()
