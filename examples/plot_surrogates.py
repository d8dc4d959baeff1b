"""Draws a surrogate test: each measure of the data against the spread of its surrogates'.

    usage: python3 plot_surrogates.py PICTURE.png NAME=SURROGATES_FILE [NAME=SURROGATES_FILE ...]

Each SURROGATES_FILE is the file of `mox ... --surrogates M --surrogates-file FILE` (line 0 the
data, line k surrogate k).  One panel per file: for each measure, the surrogates' values as
z-scores (grey bar from the least to the largest, a tick at each) and the data's value (a dot),
so that measures of any scale share one axis.  Needs matplotlib (python3-matplotlib).
"""

import math
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

MEASURES = ["RR", "DET", "L", "L_entr", "LAM", "TT", "V_entr", "T1", "T2", "W_mean", "W_entr"]


def read(path):
    lines = [line.rstrip("\n").split("\t") for line in open(path)]
    labels = lines[0][1:]
    rows = [dict(zip(labels, (float(v) if v not in ("NaN", "nan") else math.nan for v in row[1:19 + 1])))
            for row in lines[1:]]
    return rows[0], rows[1:]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    picture, panels = sys.argv[1], [arg.split("=", 1) for arg in sys.argv[2:]]
    fig, axes = plt.subplots(1, len(panels), figsize=(4.5 * len(panels), 4), dpi=100, sharey=True)
    axes = [axes] if len(panels) == 1 else axes
    for axis, (name, path) in zip(axes, panels):
        data, surrogates = read(path)
        for row, label in enumerate(MEASURES):
            values = [s[label] for s in surrogates if not math.isnan(s[label])]
            mean = sum(values) / len(values)
            sd = math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1)) or 1.0
            z = [(v - mean) / sd for v in values]
            axis.plot([min(z), max(z)], [row, row], color="lightgrey", linewidth=6, solid_capstyle="butt")
            axis.plot(z, [row] * len(z), "|", color="grey", markersize=8)
            axis.plot([(data[label] - mean) / sd], [row], "o", color="tab:red")
        axis.axvline(0, color="black", linewidth=0.5)
        axis.set_xscale("symlog", linthresh=3)
        axis.set_title(f"{name}: data (dot) against {len(surrogates)} surrogates")
        axis.set_xlabel("z-score against the surrogates")
        axis.set_yticks(range(len(MEASURES)))
        axis.set_yticklabels(MEASURES)
    fig.tight_layout()
    fig.savefig(picture)


main()
