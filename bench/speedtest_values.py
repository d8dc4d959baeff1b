#!/usr/bin/env python3
"""Compares mox's RQA values on the speed test's series with the published ones.

    speedtest_values.py PUBLISHED.csv EXACT_MAX CASE...

PUBLISHED.csv has the columns N,RR,DET,L,L_entr,LAM,TT (lines starting with # are comments).
Each CASE is N:RESULTS[:HISTOGRAM]: mox's results file (-o) for the series of length N and,
for the rows compared exactly, its diagonal line histogram (-p) of the same run.

Up to N = EXACT_MAX every value must equal the published one to the 6 significant digits mox
prints (the published double rounded to single precision first, as mox holds its values).
L_entr is compared as recomputed in double precision from the histogram: the results file sums
it in single precision, rounding each term, which can move its 6th digit; that file value must
stay within 1e-5 (relative) of the recomputed one.  The histogram also gives the number of recurrence
points, which the published RR gives too (RR N_v^2, N_v = N - 12): where the two differ the
plots differ, so the series made here departs from the published one, and a mismatch says so.
Above EXACT_MAX the relative differences are listed, with their median and largest size.

Exit status 1 when a value differs although the plots have the same number of points (or the
results file's L_entr strays from its histogram), 0 otherwise; every mismatch is reported on
standard error.
"""
import math
import statistics
import struct
import sys

MEASURES = ("RR", "DET", "L", "L_entr", "LAM", "TT")
RESULT_COLUMN = {"RR": 0, "DET": 1, "L": 6, "L_entr": 7, "LAM": 3, "TT": 10}
EMBEDDING_SPAN = (3 - 1) * 6  # m 3, delay 6
L_MIN = 2


def single(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def printed(value):
    """The value as mox prints it: in single precision, to 6 significant digits."""
    return float("%.6g" % single(value))


def read_published(path):
    rows = {}
    with open(path) as f:
        lines = [line for line in f if line.strip() and not line.startswith("#")]
    header = [h.strip() for h in lines[0].split(",")]
    for line in lines[1:]:
        cells = dict(zip(header, (c.strip() for c in line.split(","))))
        rows[int(cells["N"])] = {m: float(cells[m]) for m in MEASURES}
    return rows


def read_results(path):
    with open(path) as f:
        values = [line for line in f if not line.startswith("#")][-1].split()
    return {m: float(values[RESULT_COLUMN[m]]) for m in MEASURES}


def read_histogram(path):
    """Points on diagonal lines of each length (the isolated points are lines of length 1)."""
    counts = {}
    with open(path) as f:
        for line in f:
            length, count = line.split()
            if int(count):
                counts[int(length)] = int(count)
    return counts


def entropy(counts):
    lines = sum(c for k, c in counts.items() if k >= L_MIN)
    return -sum(c / lines * math.log(c / lines) for k, c in counts.items() if k >= L_MIN)


def exact_row(n, published, results, histogram):
    """The cells of the row, the point counts and the mismatches: (measure, expected, ours, fault, why)."""
    counts = read_histogram(histogram)
    points = sum(k * c for k, c in counts.items())
    vectors = n - EMBEDDING_SPAN
    published_points = round(published["RR"] * vectors * vectors)
    if points == published_points:
        fault, why = True, "with the same number of recurrence points: a fault"
    else:
        fault, why = False, "the plots differ, so the series here departs from the published one"
    ours = dict(results)
    ours["L_entr"] = printed(entropy(counts))
    problems = [(m, printed(published[m]), ours[m], fault, why) for m in MEASURES if ours[m] != printed(published[m])]
    if abs(results["L_entr"] - entropy(counts)) > 1e-5 * max(1.0, entropy(counts)):
        problems.append(("L_entr of the results file", entropy(counts), results["L_entr"], True,
                         "against its own line histogram: a fault"))
    return ours, points, published_points, problems


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    published = read_published(argv[0])
    exact_max = int(argv[1])
    cases = sorted((int(n), files) for n, _, files in (c.partition(":") for c in argv[2:]))
    faults = 0
    mismatched = []

    exact = [(n, files.split(":")) for n, files in cases if n <= exact_max and n in published]
    if exact:
        print(f"\n# values against the published ones (AccRQA, CPU), to every printed digit up to N = {exact_max};")
        print("# L_entr recomputed in double precision from mox's line histogram; points: recurrence points")
        print(f"{'N':>7} " + " ".join(f"{m:>9}" for m in MEASURES) + f" {'points':>10} {'published':>10}  check")
        for n, files in exact:
            ours, points, published_points, problems = exact_row(n, published[n], read_results(files[0]), files[1])
            bad = {p[0] for p in problems}
            cells = " ".join(f"{'%g' % ours[m] + ('*' if m in bad else ''):>9}" for m in MEASURES)
            print(f"{n:>7} {cells} {points:>10} {published_points:>10}  {'ok' if not problems else 'MISMATCH'}")
            for measure, expected, mine, fault, why in problems:
                faults += fault
                sys.stdout.flush()
                print(f"MISMATCH at N = {n}: {measure} is {mine:g}, expected {expected:g} ({why})", file=sys.stderr)
                mismatched.append(n)
        if mismatched:
            listed = ", ".join(str(n) for n in sorted(set(mismatched)))
            sys.stdout.flush()
            print(f"\n*** VALUES CHECK: MISMATCH at N = {listed} (see above) ***", file=sys.stderr)
        else:
            print(f"values check: every row up to N = {exact[-1][0]} matches the published values to every printed digit")

    beyond = [(n, files.split(":")) for n, files in cases if n > exact_max and n in published]
    if beyond:
        print("\n# beyond: relative difference from the published values, (mox - published) / published")
        print(f"{'N':>7} " + " ".join(f"{m:>9}" for m in MEASURES))
        sizes = {m: [] for m in MEASURES}
        for n, files in beyond:
            ours = read_results(files[0])
            rel = {m: (ours[m] - published[n][m]) / published[n][m] for m in MEASURES}
            for m in MEASURES:
                sizes[m].append(abs(rel[m]))
            print(f"{n:>7} " + " ".join(f"{rel[m]:>+9.1e}" for m in MEASURES))
        print(f"{'median':>7} " + " ".join(f"{statistics.median(sizes[m]):>9.1e}" for m in MEASURES) + "   |difference|")
        print(f"{'largest':>7} " + " ".join(f"{max(sizes[m]):>9.1e}" for m in MEASURES) + "   |difference|")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
