"""Surrogate tests from Python: the series and the rank tests of the program's --surrogates,
and the refusals."""

import math

import numpy as np
import pytest

from conftest import write_series


@pytest.fixture(scope="module")
def series():
    t = np.arange(600) * 0.07
    return (np.sin(t) + 0.3 * np.sin(2.9 * t)).astype(np.float32)


def test_series_and_tests_equal_the_programs(flavour, tmp_path, series):
    write_series(tmp_path / "x.txt", series)
    run = flavour.run(tmp_path, "-i", "x.txt", "-m", "2", "-t", "4", "-e", "0.3", "--surrogates", "5", "--null", "aaft",
                      "--seed", "11", "--surrogate-data", "d.txt", "--surrogates-file", "s.txt", "-o", "r.txt")
    made = flavour.module.surrogates(series, n=5, kind="aaft", seed=11)
    assert made.shape == (5, 600) and made.dtype == np.float32
    written = np.loadtxt(tmp_path / "d.txt", dtype=np.float64).T
    assert np.array_equal(made, written.astype(np.float32)), "each value read back as the same float"
    for k in range(5):
        assert sorted(made[k]) == sorted(series), "aaft keeps the values"
    test = flavour.module.surrogate_test(series, n=5, kind="aaft", seed=11, m=2, t=4, e=0.3)
    table = {line.split("\t")[0]: line.split("\t") for line in run.stdout.splitlines() if "\t" in line}
    for label in ("RR", "DET", "L", "LAM", "TT"):
        assert "%g" % test.p_upper[label] == table[label][6], label
        assert "%g" % test.p_lower[label] == table[label][7], label
        assert "%g" % test.p_two[label] == table[label][8], label
    lines = (tmp_path / "s.txt").read_text().splitlines()
    for k in range(5):
        assert "%g" % test.surrogates["RR"][k] == lines[k + 2].split("\t")[1]


def test_the_seed_alone_decides(moxrqa, series):
    a = moxrqa.surrogates(series, n=3, seed=5, iterations=20)
    assert np.array_equal(a, moxrqa.surrogates(series, n=3, seed=5, iterations=20))
    assert not np.array_equal(a, moxrqa.surrogates(series, n=3, seed=6, iterations=20))
    two = moxrqa.surrogates(np.stack([series, -series], axis=1), n=2, kind="ft")
    assert two.shape == (2, 600, 2)
    assert np.allclose(two[:, :, 1], -two[:, :, 0], atol=1e-5), "the columns share their phases"


@pytest.mark.parametrize("call, error, message", [
    (lambda m, x: m.surrogates(x, n=0), ValueError, "n must be at least 1, got 0"),
    (lambda m, x: m.surrogates(x, n=2, kind="phase"), ValueError,
     "kind must be 'shuffle', 'ft', 'aaft' or 'iaaft', got 'phase'"),
    (lambda m, x: m.surrogates(x, n=2, seed=-1), ValueError, "seed must lie in [0, 2**64 - 1], got -1"),
    (lambda m, x: m.surrogates(x, n=2, iterations=0), ValueError, "iterations must be at least 1, got 0"),
    (lambda m, x: m.surrogates(np.array([1.0, math.inf]), n=2), ValueError, "x holds a value that is not finite"),
])
def test_refused(moxrqa, series, call, error, message):
    with pytest.raises(error) as refused:
        call(moxrqa, series)
    assert str(refused.value) == message
