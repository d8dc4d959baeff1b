"""Bad arguments raise ValueError, or TypeError for a wrong type, in Python's words or, for
what the program checks, with the text of its ERROR line; warnings come as Python warnings
with the program's text."""

import os
import warnings

import numpy as np
import pytest

from conftest import same, write_series

SERIES = np.sin(np.arange(120, dtype=np.float32) * np.float32(0.3))
PAIR = np.random.RandomState(3).normal(size=(120, 2)).astype(np.float32)

# (name, call, exception, message, the program's options for the same, or None).  The
# arguments are checked in Python's words; what depends on the data and the settings together
# is the program's check, with its text.
CASES = [
    ("dimension", lambda m: m.rqa(SERIES, m=0), ValueError, "m must be at least 1, got 0", None),
    ("delay", lambda m: m.rqa(SERIES, t=-1), ValueError, "t must be at least 0, got -1", None),
    ("too short", lambda m: m.rqa(SERIES, m=41, t=3), ValueError,
     "data too short for embedding dimension and delay", ["-m", "41", "-t", "3"]),
    ("order patterns too long", lambda m: m.rqa(PAIR, m=11, norm="op"), ValueError,
     "order patterns need m*columns of at most 20", None),
    ("norm", lambda m: m.rqa(SERIES, norm="Euclid"), ValueError,
     "norm must be 'euclidean', 'max' (or 'chebyshev', 'supremum'), 'min' (or 'manhattan', 'cityblock', "
     "the sum of absolute differences) or 'op' (order patterns), got 'Euclid'", None),
    ("threshold NaN", lambda m: m.rqa(SERIES, e=float("nan")), ValueError, "e must be a finite number, got nan", None),
    ("threshold infinite", lambda m: m.rqa(SERIES, e=np.inf), ValueError, "e must be a finite number, got inf", None),
    ("rate 0", lambda m: m.rqa(SERIES, rr=0), ValueError, "rr must lie in (0, 1], got 0.0", None),
    ("rate above 1", lambda m: m.rqa(SERIES, rr=1.5), ValueError, "rr must lie in (0, 1], got 1.5", None),
    ("rate NaN", lambda m: m.rqa(SERIES, rr=float("nan")), ValueError, "rr must lie in (0, 1], got nan", None),
    ("rate with a distance plot", lambda m: m.rqa(SERIES, rr=0.1, e=-1), ValueError,
     "--rr cannot be used with a negative -e (a distance plot)", ["--rr", "0.1", "-e", "-1"]),
    ("rate with order patterns", lambda m: m.rqa(SERIES, rr=0.1, norm="op"), ValueError,
     "--rr cannot be used with -n OP", ["--rr", "0.1", "-n", "OP"]),
    ("rate not reached", lambda m: m.rqa(SERIES, rr=0.5, w=100), ValueError,
     # 120 vectors, Theiler window 100: 2 * (1 + ... + 20) = 420 cells outside it.
     "no threshold reaches a recurrence rate of 0.5: the largest is 0.0291667", ["--rr", "0.5", "-w", "100"]),
    ("columns differ", lambda m: m.rqa(PAIR, SERIES), ValueError,
     "number of columns in input data series does not match", None),
    ("lengths differ", lambda m: m.rqa(SERIES, SERIES[:-1]), ValueError,
     "length of input data series does not match", None),
    ("no data", lambda m: m.rqa([]), ValueError, "length of data is zero", None),
    ("no columns", lambda m: m.rqa(np.zeros((5, 0))), ValueError, "length of data is zero", None),
    ("three dimensions", lambda m: m.rqa(np.zeros((4, 3, 2))), ValueError,
     "x must be 1-D (one series) or 2-D (rows x columns), got 3-D, shape (4, 3, 2)", None),
    ("a number", lambda m: m.rqa(2.5), ValueError,
     "x must be 1-D (one series) or 2-D (rows x columns), got a single number", None),
    ("one row", lambda m: m.rqa(SERIES.reshape(1, -1)), ValueError,
     "x has shape (1, 120): one row of 120 columns; for one series of 120 values pass x.ravel() "
     "(or x.T for rows x columns)", None),
    ("too many values", lambda m: m.rqa(np.broadcast_to(np.float32(1), (2**30, 2))), ValueError,
     "x holds more than 2147483647 values", None),
    ("NaN in the data", lambda m: m.rqa(np.where(SERIES > 0.99, np.nan, SERIES)), ValueError,
     "x holds a value that is not finite", None),
    ("beyond float32", lambda m: m.rqa(SERIES, SERIES * 1e300), ValueError, "y holds a value that is not finite", None),
    ("None", lambda m: m.rqa(None), TypeError, "x must be an array-like of numbers, not None", None),
    ("text", lambda m: m.rqa(["a", "b"]), TypeError, "x must be an array-like of numbers, got an array of dtype <U1",
     None),
    ("ragged", lambda m: m.rqa(SERIES, [[1.0, 2.0], [3.0]]), TypeError,
     "y must be an array-like of numbers (rows of equal length)", None),
    ("complex", lambda m: m.rqa(SERIES * 1j), TypeError,
     "x holds complex numbers: pass the real parts, the moduli, or both as columns", None),
    ("masked", lambda m: m.rqa(np.ma.masked_greater(SERIES, 0.5)), TypeError,
     "x is a masked array: fill or drop the masked values first (x.filled(value) or x.compressed())", None),
    ("bool for an integer", lambda m: m.rqa(SERIES, m=True), TypeError, "m must be an integer, got True", None),
    ("float for an integer", lambda m: m.rqa(SERIES, l_min=2.0), TypeError, "l_min must be an integer, got 2.0", None),
    ("text for a number", lambda m: m.rqa(SERIES, e="0.1"), TypeError, "e must be a number, got '0.1'", None),
    ("window longer than the data", lambda m: m.windowed(SERIES, 121), ValueError,
     "--window 121 is longer than the data (120 rows)", ["--window", "121"]),
    ("rate not reached in a window", lambda m: m.windowed(SERIES, 60, rr=0.5, w=50), ValueError,
     # 60 vectors, Theiler window 50: 2 * (1 + ... + 10) = 110 cells outside it.
     "no threshold reaches a recurrence rate of 0.5 in rows 1 to 60: the largest is 0.0305556",
     ["--window", "60", "--rr", "0.5", "-w", "50"]),
    ("window 0", lambda m: m.windowed(SERIES, 0), ValueError, "window must be at least 1, got 0", None),
    ("window too large", lambda m: m.windowed(SERIES, 2**31), ValueError,
     "window must lie within [-2**31, 2**31 - 1], got 2147483648", None),
    ("window not whole", lambda m: m.windowed(SERIES, 2.5), TypeError, "window must be an integer, got 2.5", None),
    ("window true", lambda m: m.windowed(SERIES, True), TypeError, "window must be an integer, got True", None),
    ("step", lambda m: m.windowed(SERIES, 10, -1), ValueError, "step must be at least 1, got -1", None),
    ("window shorter than the embedding", lambda m: m.windowed(SERIES, 10, m=4, t=4), ValueError,
     "data too short for embedding dimension and delay", None),
    ("largest lag", lambda m: m.profile(SERIES, max_lag=-1), ValueError, "max_lag must be at least 0, got -1", None),
    ("threads", lambda m: m.rqa(SERIES, threads=0), ValueError, "threads must be at least 1, got 0", None),
    ("progress neither a flag nor a callable", lambda m: m.rqa(SERIES, progress="yes"), TypeError,
     "progress must be True, False or a callable of (done, total), got 'yes'", None),
    ("histograms not a flag", lambda m: m.windowed(SERIES, 10, histograms=1), TypeError,
     "histograms must be True or False, got 1", None),
    ("dense too large", lambda m: m.recurrence_matrix(np.zeros(40000), dense=True), ValueError,
     "dense=True would make a 40000 x 40000 array, more than the 1073741824 cells it makes at most: "
     "take the sparse matrix", None),
    ("matrix of a distance plot", lambda m: m.recurrence_matrix(SERIES, e=-1), ValueError,
     "recurrence_matrix needs a threshold e of at least 0, got -1.0 (recurrence_points gives the distances "
     "of a distance plot)", None),
]


@pytest.mark.parametrize("name, call, exception, message, words", CASES, ids=[c[0] for c in CASES])
def test_bad_arguments_raise_the_programs_text(flavour, tmp_path, name, call, exception, message, words):
    with pytest.raises(exception) as raised:
        call(flavour.module)
    assert str(raised.value) == message
    if words is not None:
        write_series(tmp_path / "x.txt", SERIES)
        run = flavour.run(tmp_path, "-s", "-i", "x.txt", *words, check=False)
        assert run.returncode != 0
        assert run.stderr == "ERROR: " + message + "\n"


def test_wrong_keyword_types_raise_type_errors_without_showing_the_data(moxrqa):
    big = np.arange(10000.0)
    for kwargs in ({"m": "3"}, {"norm": 1}, {"rr": "0.1"}, {"threads": 1.5}, {"e": big}, {"zscore": 1}):
        with pytest.raises(TypeError) as raised:
            moxrqa.rqa(SERIES, **kwargs)
        assert "9999" not in str(raised.value) and len(str(raised.value)) < 200
    with pytest.raises(TypeError):
        moxrqa.rqa(SERIES, l_max=2)


def test_other_names_of_the_norms_are_the_same_norms(moxrqa):
    for name, aliases in (("max", ["chebyshev", "supremum", "MAX"]), ("min", ["manhattan", "cityblock"])):
        expected = moxrqa.rqa(PAIR, m=2, e=0.8, norm=name)
        for alias in aliases:
            got = moxrqa.rqa(PAIR, m=2, e=0.8, norm=alias)
            assert same(got, expected) and got.norm == name, alias


def test_joint_without_a_second_series_warns_and_analyses_the_first(flavour, tmp_path):
    with pytest.warns(UserWarning) as caught:
        joint = flavour.module.rqa(SERIES, e=0.2, joint=True)
    assert [str(w.message) for w in caught] == ["ignore -J option (2nd data missed)"]
    assert same(joint, flavour.module.rqa(SERIES, e=0.2))
    write_series(tmp_path / "x.txt", SERIES)
    assert flavour.run(tmp_path, "-s", "-i", "x.txt", "-J").stderr == "WARNING: ignore -J option (2nd data missed)\n"


def test_order_patterns_of_one_component_warn_as_the_program_does(flavour, tmp_path):
    with pytest.warns(UserWarning) as caught:
        flavour.module.rqa(SERIES, norm="op")
    write_series(tmp_path / "x.txt", SERIES)
    program = flavour.run(tmp_path, "-s", "-i", "x.txt", "-n", "OP")
    assert ["WARNING: " + str(w.message) + "\n" for w in caught] == [program.stderr]


def test_unusable_thread_count_in_the_environment_warns(moxrqa, monkeypatch):
    monkeypatch.setenv("MOX_THREADS", "lots")
    with pytest.warns(UserWarning, match=r"^MOX_THREADS=lots is not a whole number of at least 1: \d+ threads? used$"):
        values = moxrqa.rqa(SERIES, e=0.2)
    monkeypatch.delenv("MOX_THREADS")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert same(moxrqa.rqa(SERIES, e=0.2), values)
