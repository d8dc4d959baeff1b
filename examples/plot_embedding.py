"""Draws the curves of an estimate of the embedding: the mutual information against the delay,
and the false nearest neighbours with Cao's E1 and E2 against the dimension.

    usage: python3 plot_embedding.py AMI.txt FNN.txt PICTURE.png [T M]

AMI.txt and FNN.txt are the files of `mox --embedding --ami AMI.txt --fnn FNN.txt`; T and M,
when given, are marked.  Needs matplotlib (Debian package python3-matplotlib).
"""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def columns(path):
    rows = [[float(w) for w in line.split()] for line in open(path) if line.strip()]
    return list(zip(*rows))


def main():
    if len(sys.argv) not in (4, 6):
        sys.exit(__doc__)
    ami_path, fnn_path, picture = sys.argv[1:4]
    k, ami = columns(ami_path)
    m, fnn, e1, e2 = columns(fnn_path)
    fig, (left, right) = plt.subplots(1, 2, figsize=(9, 3.5), dpi=100)
    left.plot(k, ami, color="black")
    left.set_xlabel("delay k")
    left.set_ylabel("mutual information I(k) (nats)")
    right.plot(m, fnn, "o-", color="black", label="FNN")
    right.plot(m, e1, "s--", color="tab:blue", label="E1")
    right.plot(m, e2, "^:", color="tab:red", label="E2")
    right.axhline(0.05, color="grey", linewidth=0.8)
    right.set_xlabel("dimension m")
    right.set_xticks(m)
    right.legend(loc="center right")
    if len(sys.argv) == 6:
        t, dim = int(sys.argv[4]), int(sys.argv[5])
        left.axvline(t, color="grey", linestyle="--", linewidth=0.8)
        left.annotate(f"t = {t}", (t, max(ami)), xytext=(5, -12), textcoords="offset points")
        right.axvline(dim, color="grey", linestyle="--", linewidth=0.8)
    fig.tight_layout()
    fig.savefig(picture)


main()
