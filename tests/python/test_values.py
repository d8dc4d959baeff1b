"""Every value the package gives equals the program's on the same float32 data: the results
line (-o), its extension (--rr, --zscore, --window), the plot file (-r), the histogram files
(-p, -q, -c) and the profile (--profile)."""

import numpy as np
import pytest

from conftest import number, results_text, write_series

NORMS = {"euclidean": "EUCLIDEAN", "max": "MAX", "min": "MIN", "op": "OP"}


def logistic(n, r=3.9, start=0.4):
    """n values of the logistic map, formed in float32."""
    values = np.empty(n, dtype=np.float32)
    v = np.float32(start)
    for k in range(n):
        v = np.float32(r) * v * (np.float32(1) - v)
        values[k] = v
    return values


SERIES = {
    "logistic": logistic(240),
    "logistic2": logistic(240, r=3.7, start=0.3),
    "noise": np.random.RandomState(7).normal(size=(200, 2)).astype(np.float32),
    "noise2": np.random.RandomState(8).normal(size=(200, 2)).astype(np.float32),
    "small": logistic(60),
    "small2": logistic(60, r=3.8, start=0.2),
}


def options(kwargs):
    """The program's options for the keyword arguments of a call."""
    words = []
    for key, option in (("m", "-m"), ("t", "-t"), ("w", "-w"), ("l_min", "-l"), ("v_min", "-v")):
        if key in kwargs:
            words += [option, str(kwargs[key])]
    if "e" in kwargs:
        words += ["-e", repr(kwargs["e"])]
    if "norm" in kwargs:
        words += ["-n", NORMS[kwargs["norm"]]]
    if kwargs.get("joint"):
        words.append("-J")
    if kwargs.get("rr") is not None:
        words += ["--rr", repr(kwargs["rr"])]
    if kwargs.get("zscore"):
        words.append("--zscore")
    return words


def inputs(folder, x, y):
    """Writes the series; the program's options that read them."""
    write_series(folder / "x.txt", SERIES[x])
    words = ["-i", "x.txt"]
    if y:
        write_series(folder / "y.txt", SERIES[y])
        words += ["-j", "y.txt"]
    return words


def arguments(x, y):
    return (SERIES[x],) if y is None else (SERIES[x], SERIES[y])


def results_lines(path):
    lines = path.read_text().splitlines()
    assert lines[0].startswith("#RR")
    return [line.split("\t") for line in lines[1:]]


# (name, x, y, keyword arguments)
RQA_CASES = [
    ("defaults", "logistic", None, {"e": 0.1}),
    ("embedded", "logistic", None, {"m": 3, "t": 2, "e": 0.15, "w": 3, "l_min": 3, "v_min": 3}),
    ("theiler 0", "logistic", None, {"m": 2, "e": 0.1, "w": 0}),
    ("maximum norm", "logistic", None, {"m": 2, "t": 1, "e": 0.1, "norm": "max"}),
    ("minimum norm", "logistic", None, {"m": 2, "t": 3, "e": 0.05, "norm": "min"}),
    ("order patterns", "logistic", None, {"m": 3, "t": 1, "norm": "op"}),
    ("two columns", "noise", None, {"m": 2, "t": 1, "e": 1.0}),
    ("no recurrence", "noise", None, {"m": 2, "e": 1e-9}),
    ("distance plot", "small", None, {"m": 2, "e": -1.0}),
    ("cross", "logistic", "logistic2", {"m": 2, "e": 0.1}),
    ("joint", "logistic", "logistic2", {"m": 2, "e": 0.1, "joint": True}),
    ("joint order patterns", "noise", "noise2", {"m": 2, "norm": "op", "joint": True}),
    ("rate", "logistic", None, {"m": 3, "t": 2, "rr": 0.05}),
    ("rate, maximum norm", "noise", None, {"m": 2, "rr": 0.2, "norm": "max", "w": 4}),
    ("zscore", "noise", None, {"m": 2, "e": 0.8, "zscore": True}),
    ("zscore, rate, cross", "noise", "noise2", {"m": 2, "rr": 0.1, "zscore": True}),
]


@pytest.mark.parametrize("name, x, y, kwargs", RQA_CASES, ids=[c[0] for c in RQA_CASES])
def test_rqa_equals_the_results_line(flavour, tmp_path, name, x, y, kwargs):
    values = flavour.module.rqa(*arguments(x, y), **kwargs)
    flavour.run(tmp_path, "-s", *inputs(tmp_path, x, y), *options(kwargs), "-o", "res.txt")
    (line,) = results_lines(tmp_path / "res.txt")
    assert results_text(values) == line[:19]
    rows = len(SERIES[x])
    assert values["N"] == rows - (kwargs.get("m", 1) - 1) * kwargs.get("t", 1)
    if len(line) > 19:  # the extended line: first and last row, e, N
        assert line[19:23] == ["1", str(rows), "%.9g" % values["e"], str(values["N"])]
    else:
        assert values["e"] == float(np.float32(kwargs.get("e", 1.0)))


# (name, x, y, window, step, keyword arguments)
WINDOW_CASES = [
    ("overlapping", "logistic", None, 60, 25, {"m": 2, "e": 0.1}),
    ("step defaults to the window", "logistic", None, 50, None, {"m": 3, "t": 2, "e": 0.15, "l_min": 3}),
    ("rate per window", "logistic", None, 80, 40, {"m": 2, "rr": 0.08}),
    ("zscore per window, cross", "noise", "noise2", 70, 30, {"m": 2, "e": 0.9, "zscore": True}),
    ("joint, maximum norm", "logistic", "logistic2", 100, 70, {"e": 0.1, "joint": True, "norm": "max"}),
]


@pytest.mark.parametrize("name, x, y, window, step, kwargs", WINDOW_CASES, ids=[c[0] for c in WINDOW_CASES])
def test_windowed_equals_the_results_lines(flavour, tmp_path, name, x, y, window, step, kwargs):
    table = flavour.module.windowed(SERIES[x], window, step, y=None if y is None else SERIES[y], **kwargs)
    words = ["--window", str(window)] + ([] if step is None else ["--step", str(step)])
    flavour.run(tmp_path, "-s", *inputs(tmp_path, x, y), *options(kwargs), *words, "-o", "res.txt")
    lines = results_lines(tmp_path / "res.txt")
    starts = list(range(0, len(SERIES[x]) - window + 1, step or window))
    assert list(table.start) == starts
    assert list(table.end) == [s + window for s in starts]
    assert len(lines) == len(starts)
    for k, line in enumerate(lines):
        values = {key: column[k] for key, column in table.as_dict().items()}
        assert results_text(values) == line[:19], f"window {k}"
        assert line[19:23] == [str(starts[k] + 1), str(starts[k] + window), "%.9g" % values["e"], str(values["N"])]


def text_lines(path):
    return path.read_text().splitlines()


# (name, x, y, keyword arguments)
PLOT_CASES = [
    ("recurrence plot", "logistic", None, {"m": 2, "e": 0.1}),
    ("cross, Theiler window", "logistic", "logistic2", {"m": 2, "t": 2, "e": 0.1, "w": 3}),
    ("order patterns", "logistic", None, {"m": 3, "norm": "op"}),
    ("distance plot", "small", None, {"m": 2, "e": -1.0}),
    ("distance plot, cross", "small", "small2", {"m": 2, "e": -1.0, "norm": "max"}),
]


@pytest.mark.parametrize("name, x, y, kwargs", PLOT_CASES, ids=[c[0] for c in PLOT_CASES])
def test_points_equal_the_plot_file(flavour, tmp_path, name, x, y, kwargs):
    i, j, distance = flavour.module.recurrence_points(*arguments(x, y), **kwargs)
    flavour.run(tmp_path, "-s", *inputs(tmp_path, x, y), *options(kwargs), "-r", "plot.txt")
    lines = text_lines(tmp_path / "plot.txt")
    assert i.dtype == j.dtype == np.int64
    assert len(lines) == len(i) > 0
    if kwargs.get("e", 1.0) < 0:
        assert distance.dtype == np.float32
        made = [f"{a + 1} {b + 1} {number(float(d))}" for a, b, d in zip(i, j, distance)]
    else:
        assert distance is None
        made = [f"{a + 1} {b + 1} 1" for a, b in zip(i, j)]
    assert made == lines


@pytest.mark.parametrize("cumulative", [False, True], ids=["plain", "cumulative"])
@pytest.mark.parametrize("name, x, y, kwargs", PLOT_CASES[:3], ids=[c[0] for c in PLOT_CASES[:3]])
def test_histograms_equal_the_histogram_files(flavour, tmp_path, name, x, y, kwargs, cumulative):
    h = flavour.module.histograms(*arguments(x, y), **kwargs)
    words = ["-c"] if cumulative else []
    flavour.run(tmp_path, "-s", *inputs(tmp_path, x, y), *options(kwargs), *words, "-p", "l.txt", "-q", "v.txt")
    n = len(SERIES[x]) - (kwargs.get("m", 1) - 1) * kwargs.get("t", 1)
    for key, file in (("L", "l.txt"), ("V", "v.txt")):
        histogram = h[key + "_cumulative" if cumulative else key]
        assert histogram.dtype == np.int64 and len(histogram) == n + 1
        assert [f"{k} {c}" for k, c in enumerate(histogram) if k > 0] == text_lines(tmp_path / file), key
    assert all(len(h[key]) == n + 1 for key in ("W", "T1", "T2"))


# (name, x, y, max_lag, keyword arguments)
PROFILE_CASES = [
    ("recurrence plot", "logistic", None, None, {"m": 2, "e": 0.1, "w": 2}),
    ("cross, largest lag", "logistic", "logistic2", 30, {"m": 2, "e": 0.12}),
    ("lag beyond the plot", "small", None, 500, {"e": 0.2, "w": 0}),
]


@pytest.mark.parametrize("name, x, y, max_lag, kwargs", PROFILE_CASES, ids=[c[0] for c in PROFILE_CASES])
def test_profile_equals_the_profile_file(flavour, tmp_path, name, x, y, max_lag, kwargs):
    lags, rates = flavour.module.profile(SERIES[x], None if y is None else SERIES[y], max_lag, **kwargs)
    words = [] if max_lag is None else ["--max-lag", str(max_lag)]
    flavour.run(tmp_path, "-s", *inputs(tmp_path, x, y), *options(kwargs), "--profile", "p.txt", *words)
    made = [f"{k} {'NaN' if np.isnan(r) else number(float(r))}" for k, r in zip(lags, rates)]
    assert made == text_lines(tmp_path / "p.txt")
    assert lags.dtype == np.int64 and lags[0] == -lags[-1]
