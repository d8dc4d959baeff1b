"""The estimate of the embedding from Python: the curves and values of the program's
--embedding, --ami and --fnn, and the refusals."""

import math

import numpy as np
import pytest

from conftest import write_series


def lorenz(rows):
    """The x of the Lorenz system, sampled at 0.01 (fourth-order Runge-Kutta), as float32."""
    s = np.array([1.0, 1.0, 1.0])
    f = lambda v: np.array([10 * (v[1] - v[0]), v[0] * (28 - v[2]) - v[1], v[0] * v[1] - 8 / 3 * v[2]])
    out = []
    for k in range(rows + 500):
        k1 = f(s)
        k2 = f(s + 0.005 * k1)
        k3 = f(s + 0.005 * k2)
        k4 = f(s + 0.01 * k3)
        s = s + 0.01 / 6 * (k1 + 2 * k2 + 2 * k3 + k4)
        if k >= 500:
            out.append(s[0])
    return np.array(out, dtype=np.float32)


def curve(text):
    """The lines of a curves file as rows of floats, "nan" read as NaN."""
    return [[float(w) for w in line.split()] for line in text.splitlines()]


def same_values(a, b):
    return len(a) == len(b) and all(x == y or (math.isnan(x) and math.isnan(y)) for x, y in zip(a, b))


@pytest.fixture(scope="module")
def series():
    return lorenz(2500)


def test_curves_and_values_equal_the_programs(flavour, tmp_path, series):
    write_series(tmp_path / "a.txt", series)
    run = flavour.run(tmp_path, "-i", "a.txt", "--embedding", "--ami", "ami.txt", "--fnn", "fnn.txt", "--max-dim", "6")
    ami = [row[1] for row in curve((tmp_path / "ami.txt").read_text())]
    fnn = curve((tmp_path / "fnn.txt").read_text())
    found = flavour.module.estimate_embedding(series, max_dim=6)
    assert run.stdout.splitlines()[0] == f"Estimated delay t = {found.t} ({found.delay_rule})"
    assert run.stdout.splitlines()[1] == f"Estimated dimension m = {found.m} ({found.dimension_rule})"
    # The files hold nine digits: compared in that text.
    assert ["%.9g" % v for v in found.ami] == ["%.9g" % v for v in ami]
    assert ["%.9g" % v for v in flavour.module.mutual_information(series)] == ["%.9g" % v for v in ami]
    assert [["%.9g" % v for v in row[1:]] for row in fnn] == \
        [["%.9g" % v for v in row] for row in zip(found.fnn, found.e1, found.e2)]
    f, e1, e2 = flavour.module.false_nearest(series, t=found.t, max_dim=6)
    assert same_values(list(f), list(found.fnn)) and same_values(list(e1), list(found.e1))
    assert same_values(list(e2), list(found.e2))


def test_both_programs_estimate_alike(tmp_path, series):
    import moxrqa
    import moxrqa.x86_64i
    a, b = moxrqa.estimate_embedding(series, max_dim=4), moxrqa.x86_64i.estimate_embedding(series, max_dim=4)
    assert a.as_dict().keys() == b.as_dict().keys()
    assert (a.t, a.m) == (b.t, b.m)
    for key in ("ami", "fnn", "e1", "e2"):
        assert same_values(list(getattr(a, key)), list(getattr(b, key))), key


@pytest.mark.parametrize("call, message", [
    (lambda m, x: m.mutual_information(x, bins=1), "bins must be at least 2, got 1"),
    (lambda m, x: m.mutual_information(x, max_delay=1), "max_delay must be at least 2, got 1"),
    (lambda m, x: m.false_nearest(x, t=0), "t must be at least 1, got 0"),
    (lambda m, x: m.false_nearest(x, t=1, rtol=0.0), "rtol must be above 0, got 0.0"),
    (lambda m, x: m.estimate_embedding(np.ones(50)), "column 1 of the series is constant"),
    (lambda m, x: m.estimate_embedding(np.array([1.0, 2, 3])), "data too short to estimate the embedding (3 rows)"),
    (lambda m, x: m.estimate_embedding(np.array([1.0, np.nan, 3] * 10)), "x holds a value that is not finite"),
])
def test_refused(moxrqa, series, call, message):
    with pytest.raises(ValueError) as refused:
        call(moxrqa, series)
    assert str(refused.value) == message


def test_a_delay_given_keeps_its_curve_and_noise_is_warned(moxrqa):
    noise = np.random.default_rng(3).random(3000)
    with pytest.warns(UserWarning, match="no dimension up to 5 has 5 % or fewer false nearest neighbours"):
        found = moxrqa.estimate_embedding(noise, t=1, max_dim=5)
    assert found.t == 1 and found.delay_rule == "given"
    assert len(found.ami) == 101
