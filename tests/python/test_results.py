"""The result classes: attributes and labels, the histograms kept for other minimal lines
(the values of a new scan), the float32 text of repr(), pandas optional, the windows' arrays,
the recurrence matrix, and the versions."""

import math
import re
import subprocess
import sys

import numpy as np
import pytest

from conftest import LABELS, same

X = np.cumsum(np.random.RandomState(21).normal(size=400)).astype(np.float32)
PAIR = np.random.RandomState(22).normal(size=(300, 2)).astype(np.float32)


def test_measures_are_attributes_and_labels(moxrqa):
    q = moxrqa.rqa(X, m=2, t=3, e=2.4, l_min=3)
    values = q.as_dict()
    assert list(values) == LABELS + ["e", "N"]
    for label in LABELS:
        attribute = getattr(q, label.replace("/", "_"))
        assert attribute == values[label] == q[label] or math.isnan(attribute), label
    assert q.settings == {"m": 2, "t": 3, "e": values["e"], "w": 1, "norm": "euclidean", "l_min": 3, "v_min": 2,
                          "N": 397, "mode": "recurrence"}
    assert q.e == float(np.float32(2.4)) and q.N == 397
    assert moxrqa.rqa(X, X[::-1], e=2.0).mode == "cross"
    assert moxrqa.rqa(X, X[::-1], e=2.0, joint=True).mode == "joint"
    with pytest.raises(AttributeError):
        q.LMAX


def test_histograms_are_trimmed_to_the_longest_line(moxrqa):
    q = moxrqa.rqa(X, m=2, e=2.4)
    assert len(q.hist_L) == q.L_max + 1 and q.hist_L[-1] > 0
    assert len(q.hist_V) == q.V_max + 1 and len(q.hist_W) == q.W_max + 1
    assert np.array_equal(q.hist_L, moxrqa.histograms(X, m=2, e=2.4)["L"][:q.L_max + 1])
    none = moxrqa.rqa(X, e=1e-9)
    assert list(none.hist_L) == [0] and list(none.hist_V) == [0]


# (name, x, y, keyword arguments of the scan)
SCANS = [
    ("recurrence plot", X, None, {"m": 2, "t": 3, "e": 2.4}),
    ("Theiler window, maximum norm", PAIR, None, {"m": 2, "e": 0.9, "w": 5, "norm": "max"}),
    ("cross", X, X[::-1].copy(), {"m": 3, "e": 3.0}),
    ("by rate", PAIR, None, {"rr": 0.1}),
    ("no recurrence", X, None, {"e": 1e-9}),
    ("distance plot", X[:80], None, {"e": -1.0}),
]
LINES = [(1, 1), (2, 2), (3, 4), (5, 2), (0, 0), (-1, 7), (40, 40)]


@pytest.mark.parametrize("name, x, y, kwargs", SCANS, ids=[s[0] for s in SCANS])
def test_other_minimal_lines_give_the_values_of_a_new_scan(flavour, name, x, y, kwargs):
    first = flavour.module.rqa(x, y, **kwargs)
    for l_min, v_min in LINES:
        again = first.with_lines(l_min=l_min, v_min=v_min)
        scanned = flavour.module.rqa(x, y, l_min=l_min, v_min=v_min, **kwargs)
        assert same(again, scanned), (l_min, v_min)
        assert again.settings == scanned.settings
        assert str(again.L_entr) == str(scanned.L_entr), "the sign of a zero entropy too"
    assert same(first.with_lines(v_min=5).with_lines(l_min=2, v_min=2), first)


def test_repr_shows_float32_values_in_their_shortest_text(moxrqa):
    q = moxrqa.rqa(X, m=2, e=2.4)
    text = repr(q)
    assert "e=2.4," in text and "2.4000000953674316" not in text
    assert f"DET={str(np.float32(q.DET))}," in text and f"L_max={q.L_max}," in text and "norm='euclidean'" in text
    for label in LABELS:
        value = getattr(q, label.replace("/", "_"))
        shown = text.split(label.replace("/", "_") + "=")[1].split(",")[0].split(")")[0]
        assert np.float32(shown) == np.float32(value) or (math.isnan(value) and shown == "nan"), label


def test_to_pandas_needs_pandas_and_says_so(moxrqa, monkeypatch):
    results = (moxrqa.rqa(X, e=2.4), moxrqa.windowed(X, 100, e=2.4), moxrqa.histograms(X, e=2.4),
               moxrqa.profile(X, e=2.4), moxrqa.surrogate_test(X, n=2, kind="shuffle", e=2.4))
    monkeypatch.setitem(sys.modules, "pandas", None)
    for result in results:
        with pytest.raises(ImportError, match="needs pandas"):
            result.to_pandas()


def test_windows_are_arrays_as_attributes(moxrqa):
    table = moxrqa.windowed(X, 100, 50, m=2, e=2.4)
    assert len(table) == 7 and list(table.start) == list(range(0, 301, 50))
    assert table.window == 100 and table.step == 50 and table.mode == "recurrence"
    one = moxrqa.rqa(X[150:250], m=2, e=2.4)
    assert all(table[label][3] == one[label] or math.isnan(one[label]) for label in LABELS)
    assert table.DET_RR is table["DET/RR"] and table.N[3] == one.N
    assert "7 windows" in repr(table)


def texts(table):
    """Each array of a WindowedResult as the texts of its values: NaN and the sign of a zero compared too."""
    return {key: (column.dtype, [str(v) for v in column.tolist()]) for key, column in table.as_dict().items()}


# (name, x, y, keyword arguments of the windows)
WINDOW_SCANS = [
    ("recurrence plot", X, None, {"m": 2, "e": 2.4}),
    ("by rate, maximum norm", PAIR, None, {"rr": 0.1, "norm": "max"}),
    ("cross", X, X[::-1].copy(), {"m": 2, "e": 3.0, "w": 0}),
]


@pytest.mark.parametrize("name, x, y, kwargs", WINDOW_SCANS, ids=[s[0] for s in WINDOW_SCANS])
def test_windows_keep_their_histograms_on_request(flavour, name, x, y, kwargs):
    kept = flavour.module.windowed(x, 120, 45, y=y, histograms=True, **kwargs)
    assert texts(kept) == texts(flavour.module.windowed(x, 120, 45, y=y, **kwargs))
    for k, (start, end) in enumerate(zip(kept.start, kept.end)):
        one = flavour.module.rqa(x[start:end], None if y is None else y[start:end], **kwargs)
        for h in ("hist_L", "hist_V", "hist_W"):
            assert np.array_equal(getattr(kept, h)[k], getattr(one, h)), (k, h)
    for l_min, v_min in LINES:
        again = kept.with_lines(l_min=l_min, v_min=v_min)
        scanned = flavour.module.windowed(x, 120, 45, y=y, l_min=l_min, v_min=v_min, **kwargs)
        assert texts(again) == texts(scanned), (l_min, v_min)
        assert again.settings == scanned.settings
    assert "histograms kept" in repr(kept)


def test_windows_keep_no_histograms_unless_asked(moxrqa):
    table = moxrqa.windowed(X, 100, e=2.4)
    for attempt in (lambda: table.hist_L, lambda: table.with_lines(l_min=3)):
        with pytest.raises(AttributeError, match=r"histograms, kept only by windowed\(\.\.\., histograms=True\)"):
            attempt()


def test_histograms_are_attributes_with_their_settings(moxrqa):
    h = moxrqa.histograms(PAIR, m=2, e=0.9, w=3, norm="max")
    q = moxrqa.rqa(PAIR, m=2, e=0.9, w=3, norm="max")
    assert h.settings == {"m": 2, "t": 1, "e": q.e, "w": 3, "norm": "max", "N": 299, "mode": "recurrence"}
    assert list(h.as_dict()) == ["L", "V", "W", "T1", "T2", "L_cumulative", "V_cumulative"]
    assert all(getattr(h, key) is h[key] for key in h.as_dict())
    assert np.array_equal(h.L[:q.L_max + 1], q.hist_L) and not h.L[q.L_max + 1:].any()
    assert f"L={q.L_max}, V={q.V_max}, W={q.W_max}," in repr(h) and "e=0.9," in repr(h)


def test_the_surrogate_test_holds_the_datas_rqa_and_its_settings(moxrqa):
    test = moxrqa.surrogate_test(X, n=4, kind="shuffle", seed=3, m=2, e=2.4, l_min=3)
    data = moxrqa.rqa(X, m=2, e=2.4, l_min=3)
    assert repr(test.data) == repr(data)
    assert same(test.data.with_lines(l_min=2), moxrqa.rqa(X, m=2, e=2.4))
    assert test.settings == dict({"n": 4, "kind": "shuffle", "seed": 3, "iterations": 100}, **data.settings)
    assert (test.n, test.e, test.l_min, test.mode) == (4, data.e, 3, "recurrence")
    assert list(test.as_dict()) == ["data", "surrogates", "p_upper", "p_lower", "p_two", "left_out"]
    assert test.surrogates["L_max"].dtype == np.int64 and len(test.surrogates["RR"]) == 4
    text = repr(test)
    assert "e=2.4," in text and re.search(r"\n +DET +" + re.escape(str(np.float32(data.DET))) + r" +p_upper=", text)


def test_the_profile_unpacks_as_lags_and_rates_and_echoes_its_settings(moxrqa):
    result = moxrqa.profile(X, None, 30, m=2, e=2.4, w=2)
    lags, rates = result
    assert lags is result.lags and rates is result.rates and list(lags) == list(range(-30, 31))
    assert result.settings == {"m": 2, "t": 1, "e": float(np.float32(2.4)), "w": 2, "norm": "euclidean",
                               "max_lag": 30, "N": 399, "mode": "recurrence"}
    assert moxrqa.profile(X, e=2.4).max_lag == 399, "N - 1 by default"
    k = np.nanargmax(rates)
    assert f"61 lags, the highest rate {str(np.float32(rates[k]))} at lag {lags[k]})" in repr(result)


def test_the_embedding_echoes_the_settings_it_used(moxrqa):
    t = np.arange(3000) * 0.05
    found = moxrqa.estimate_embedding(np.sin(t) + 0.5 * np.sin(2.3 * t), bins=12, max_dim=4)
    assert found.settings == {"max_delay": 100, "bins": 12, "max_dim": 4, "rtol": 10.0, "atol": 2.0, "w": found.t,
                              "zscore": False}
    assert list(found.as_dict())[:9] == ["t", "m", "delay_rule", "dimension_rule", "ami", "fnn", "e1", "e2",
                                         "reference_step"]
    assert len(found.ami) == 101 and len(found.fnn) == 4
    assert repr(found).startswith(f"EmbeddingResult(t={found.t} ({found.delay_rule}), m={found.m} (")


def test_the_points_unpack_as_a_named_tuple(moxrqa):
    points = moxrqa.recurrence_points(X, m=2, t=2, e=2.4, w=2)
    i, j, d = points
    assert isinstance(points, moxrqa.RecurrencePoints) and isinstance(points, tuple)
    assert (points.i, points.j, points.distance) == (i, j, None) and len(points) == 3
    assert (np.diff(i) >= 0).all(), "column by column"
    assert all(np.all(np.diff(j[i == c]) > 0) for c in range(0, 398, 37)), "each column's rows increasing"
    assert re.fullmatch(rf"RecurrencePoints\({len(i)} points, i=array\(\[ *0, +0, +0, \.\.\., 397, 397, 397\]\), "
                        r"j=array\(\[[ 0-9,]+\.\.\.[ 0-9,]+\]\), distance=None\)", repr(points)), repr(points)
    far = moxrqa.recurrence_points(X[:50], e=-1, w=3)
    assert far.distance.dtype == np.float32 and len(far.i) == 50 * 50 - (50 + 2 * 49 + 2 * 48)
    assert "distance=array([" in repr(far) and "dtype=float32)" in repr(far)
    empty = moxrqa.recurrence_points(X, e=1e-9)
    assert [len(a) for a in empty[:2]] == [0, 0] and empty.distance is None


# (name, y, keywords): the plots whose matrices are symmetric, and a cross plot, which is not
MATRICES = [
    ("recurrence, window 2", None, dict(m=2, t=2, e=2.4, w=2)),
    ("recurrence, no window, 3 threads", None, dict(m=2, e=2.4, w=0, threads=3)),
    ("joint", X[::-1], dict(m=2, e=3.0, joint=True, norm="max")),
    ("cross", X[::-1], dict(m=2, e=2.4)),
    ("cross, 3 threads", X[::-1], dict(m=2, t=3, e=2.0, norm="min", threads=3)),
    ("empty", None, dict(m=2, e=1e-9)),
]


@pytest.mark.parametrize("name, y, kwargs", MATRICES, ids=[m[0] for m in MATRICES])
def test_the_matrix_holds_the_recurrence_points(flavour, name, y, kwargs):
    scipy = pytest.importorskip("scipy.sparse")
    i, j, _ = flavour.module.recurrence_points(X, y, **kwargs)
    matrix = flavour.module.recurrence_matrix(X, y, **kwargs)
    n = 400 - (kwargs["m"] - 1) * kwargs.get("t", 1)
    assert matrix.format == "csr" and matrix.shape == (n, n) and matrix.dtype == bool and matrix.nnz == len(i)
    assert matrix.indices.dtype == np.int32 and matrix.indptr.dtype == np.int32
    assert matrix.has_canonical_format and matrix.data.all()
    if len(i):
        # The core's list is the matrix's, not a copy of it.
        assert not matrix.indices.flags.owndata and matrix.indices.base is not None
    dense = flavour.module.recurrence_matrix(X, y, dense=True, **kwargs)
    expected = np.zeros((n, n), dtype=bool)
    expected[j, i] = True
    assert np.array_equal(dense, expected) and np.array_equal(matrix.toarray(), expected)
    again = scipy.csr_matrix((matrix.data, matrix.indices, matrix.indptr), shape=(n, n))
    assert again.has_canonical_format, "scipy finds it canonical by itself"
    if kwargs.get("w", 1) > 0:
        assert not dense.diagonal().any()


def test_the_matrix_without_scipy_asks_for_it(moxrqa, monkeypatch):
    monkeypatch.setitem(sys.modules, "scipy", None)
    monkeypatch.setitem(sys.modules, "scipy.sparse", None)
    with pytest.raises(ImportError, match="needs scipy"):
        moxrqa.recurrence_matrix(X, e=2.4)
    assert moxrqa.recurrence_matrix(X, e=2.4, dense=True).shape == (400, 400)


def test_versions(flavour):
    import moxrqa
    assert moxrqa.__version__ == flavour.module.__version__
    assert [int(k) for k in moxrqa.__version__.split(".")] >= [1, 13, 0]
    program = subprocess.run([flavour.binary, "-V"], capture_output=True, text=True).stdout.splitlines()[0]
    assert program == "Vantor, version " + flavour.module.program_version
