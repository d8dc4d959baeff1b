#!/usr/bin/env python3
"""The series of the public recurrence-plot speed test: the x component of the Roessler system

    dx/dt = -(y + z),   dy/dt = x + 0.25 y,   dz/dt = 0.25 + (x - 4) z,

started from numpy's default_rng(seed=42).random(3), integrated by scipy's odeint over
np.arange(0, 0.05 * (1000 + 10**6), 0.05) (a sample every 0.05 time units), the first 1000
samples dropped.  Writes the first COUNT samples (default all 10^6), one a line, as "%.9g";
the series of length N is the first N lines.  The whole span is always integrated, as in the
published runs.  Needs numpy and scipy (Debian: python3-scipy).

    roessler.py [COUNT] > roessler.txt
"""
import sys

import numpy as np
from scipy.integrate import odeint

SAMPLES = 10**6
TRANSIENT = 1000
DT = 0.05


def roessler(state, _t, a=0.25, b=0.25, c=4.0):
    x, y, z = state
    return [-(y + z), x + a * y, b + (x - c) * z]


def series():
    start = np.random.default_rng(seed=42).random(3)
    t = np.arange(0, DT * (TRANSIENT + SAMPLES), DT)
    return odeint(roessler, start, t)[TRANSIENT:, 0]


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else SAMPLES
    if not 0 < count <= SAMPLES:
        sys.exit(f"roessler.py: COUNT must be from 1 to {SAMPLES}")
    np.savetxt(sys.stdout, series()[:count], fmt="%.9g")


if __name__ == "__main__":
    main()
