"""How a call behaves around its numbers: silence, the progress bar, Ctrl-C, calls from two
threads at once, the data types it takes and the signatures and texts help() shows."""

import _thread
import inspect
import re
import sys
import threading
import types

import numpy as np
import pytest

from conftest import same, write_series

NOISE = np.random.RandomState(11).normal(size=3000).astype(np.float32)


def test_a_call_prints_nothing_unless_asked(moxrqa, capfd):
    moxrqa.rqa(NOISE, m=2, e=0.3)
    moxrqa.windowed(NOISE, 500, m=2, e=0.3)
    assert capfd.readouterr() == ("", "")


# (name, call, the program's options for the same)
BARS = [
    ("one scan", lambda m: m.rqa(NOISE, m=2, e=0.3, progress=True), ["-m", "2", "-e", "0.3"]),
    ("threshold by rate", lambda m: m.rqa(NOISE, m=2, rr=0.05, progress=True), ["-m", "2", "--rr", "0.05"]),
    ("windows", lambda m: m.windowed(NOISE, 200, 10, m=2, e=0.3, progress=True),
     ["-m", "2", "-e", "0.3", "--window", "200", "--step", "10"]),
]


@pytest.fixture
def no_tqdm(monkeypatch):
    """tqdm hidden, as where it is not installed."""
    monkeypatch.setitem(sys.modules, "tqdm", None)
    monkeypatch.setitem(sys.modules, "tqdm.auto", None)


@pytest.mark.parametrize("name, call, words", BARS, ids=[b[0] for b in BARS])
def test_the_progress_bar_is_the_programs(flavour, tmp_path, capfd, monkeypatch, no_tqdm, name, call, words):
    monkeypatch.setenv("MOX_THREADS", "1")
    call(flavour.module)
    out, err = capfd.readouterr()
    write_series(tmp_path / "x.txt", NOISE)
    program = flavour.run(tmp_path, "-i", "x.txt", *words, "-o", "res.txt")
    assert out == ""
    assert err == program.stderr + "\n"
    assert err.startswith("\r") and err.endswith("| 100% \n")


@pytest.mark.parametrize("call", [
    lambda m, x: m.rqa(x, m=2, e=1.5, threads=1, progress=True),
    lambda m, x: m.windowed(x, 20000, 2000, m=2, e=1.5, threads=2, progress=True),
], ids=["scan", "windows"])
def test_ctrl_c_stops_the_scan(moxrqa, capfd, no_tqdm, call):
    x = np.random.RandomState(12).normal(size=(60000, 3)).astype(np.float32)
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            call(moxrqa, x)
    finally:
        timer.cancel()
    shown = re.findall(r"\| +(\d+)% ", capfd.readouterr().err)
    assert shown and int(shown[-1]) < 100, "the scan ran to its end"


# (name, call with its progress, the total told)
TOLD = [
    ("one scan", lambda m, p: m.rqa(NOISE, m=2, e=0.3, threads=2, progress=p), 2999),
    ("threshold by rate", lambda m, p: m.rqa(NOISE, m=2, rr=0.05, threads=2, progress=p), 2999),
    ("windows", lambda m, p: m.windowed(NOISE, 200, 10, m=2, e=0.3, threads=2, progress=p), 281),
    ("points", lambda m, p: m.recurrence_points(NOISE, e=0.3, threads=2, progress=p), 3000),
    ("matrix", lambda m, p: m.recurrence_matrix(NOISE[:500], e=0.3, dense=True, progress=p), 500),
    ("histograms", lambda m, p: m.histograms(NOISE, m=2, e=0.3, progress=p), 2999),
    ("profile", lambda m, p: m.profile(NOISE, m=2, e=0.3, progress=p), 2999),
    ("surrogate test", lambda m, p: m.surrogate_test(NOISE[:400], n=7, kind="shuffle", e=0.3, threads=2,
                                                     progress=p), 8),
    ("surrogates", lambda m, p: m.surrogates(NOISE[:300], n=250, kind="shuffle", progress=p), 250),
]


@pytest.mark.parametrize("name, call, total", TOLD, ids=[c[0] for c in TOLD])
def test_a_callable_is_told_the_progress_on_the_calling_thread(moxrqa, name, call, total):
    told = []
    got = call(moxrqa, lambda done, all_: told.append((done, all_, threading.get_ident())))
    assert 1 <= len(told) <= 102, len(told)
    assert {t for _, t, _ in told} == {total}
    assert {thread for _, _, thread in told} == {threading.get_ident()}, "told on the calling thread only"
    done = [d for d, _, _ in told]
    assert done == sorted(set(done)) and done[-1] == total, "rising to the total"
    assert content(got) == content(call(moxrqa, False))


def content(result):
    """The values of a result (an array, a tuple of arrays or a result object) as text: NaN and -0 compared too."""
    parts = result.as_dict().values() if hasattr(result, "as_dict") else result
    return [str(np.asarray(part).tolist()) for part in parts]


class Refused(Exception):
    pass


@pytest.mark.parametrize("call", [
    lambda m, p: m.rqa(np.random.RandomState(12).normal(size=(60000, 3)), m=2, e=1.5, threads=2, progress=p),
    lambda m, p: m.windowed(NOISE, 100, 1, e=0.3, threads=2, progress=p),
    lambda m, p: m.surrogate_test(NOISE[:400], n=50, kind="shuffle", e=0.3, threads=1, progress=p),
], ids=["scan", "windows", "surrogate test"])
def test_what_the_callable_raises_stops_the_scan_and_is_raised(moxrqa, call):
    told = []

    def refuse(done, total):
        told.append(done)
        if len(told) == 2:
            raise Refused(f"stopped at {done} of {total}")

    with pytest.raises(Refused, match=r"^stopped at \d+ of \d+$"):
        call(moxrqa, refuse)
    assert len(told) == 2, "not told again once it raised"
    assert moxrqa.rqa(NOISE, e=0.3, progress=refuse).N == 3000, "the next call runs as ever"


def fake_tqdm(bars):
    """A module tqdm.auto whose bars record their totals, units, updates and closing in `bars`."""
    class Bar:
        def __init__(self, total, unit):
            self.record = {"total": total, "unit": unit, "updates": [], "closed": False}
            bars.append(self.record)

        def update(self, n):
            self.record["updates"].append(n)

        def close(self):
            self.record["closed"] = True

    auto = types.ModuleType("tqdm.auto")
    auto.tqdm = Bar
    package = types.ModuleType("tqdm")
    package.auto = auto
    return package, auto


def test_progress_true_shows_a_tqdm_bar_where_tqdm_is_installed(moxrqa, monkeypatch, capfd):
    bars = []
    package, auto = fake_tqdm(bars)
    monkeypatch.setitem(sys.modules, "tqdm", package)
    monkeypatch.setitem(sys.modules, "tqdm.auto", auto)
    moxrqa.rqa(NOISE, m=2, e=0.3, progress=True)
    moxrqa.windowed(NOISE, 200, 10, m=2, e=0.3, progress=True)
    with pytest.raises(ValueError):
        moxrqa.windowed(NOISE, 60, rr=0.9, w=50, progress=True)  # raised once the windows are done: no rate reached
    assert [(b["total"], b["unit"], sum(b["updates"]), b["closed"]) for b in bars] == \
        [(2999, "column", 2999, True), (281, "window", 281, True), (50, "window", 50, True)]
    assert all(n >= 0 for b in bars for n in b["updates"])
    assert capfd.readouterr() == ("", ""), "not the program's bar as well"


def test_ctrl_c_stops_a_scan_that_tells_a_callable(moxrqa):
    x = np.random.RandomState(12).normal(size=(60000, 3)).astype(np.float32)
    told = []
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            moxrqa.rqa(x, m=2, e=1.5, threads=2, progress=lambda done, total: told.append(done < total))
    finally:
        timer.cancel()
    assert told and all(told), "the scan ran to its end"


def test_two_threads_analysing_at_once_both_get_their_own_values(moxrqa):
    series = [NOISE, np.cumsum(NOISE).astype(np.float32)]
    alone = [moxrqa.rqa(x, m=3, t=2, e=0.5, threads=1) for x in series]
    together = [None, None]

    def analyse(k):
        together[k] = moxrqa.rqa(series[k], m=3, t=2, e=0.5, threads=1)

    workers = [threading.Thread(target=analyse, args=(k,)) for k in range(2)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    assert all(same(a, b) for a, b in zip(together, alone))
    assert not same(alone[0], alone[1])


def test_any_array_like_is_read_as_float32_rows(moxrqa):
    rows = np.random.RandomState(5).normal(size=(100, 2))
    expected = moxrqa.rqa(rows.astype(np.float32), m=2, e=0.5)
    assert same(moxrqa.rqa(rows, m=2, e=0.5), expected)                       # float64, converted
    assert same(moxrqa.rqa(rows.tolist(), m=2, e=0.5), expected)              # nested lists
    assert same(moxrqa.rqa(np.asfortranarray(rows), m=2, e=0.5), expected)    # column-major
    assert same(moxrqa.rqa(rows[::2], m=2, e=0.5),                            # a strided view
                moxrqa.rqa(np.ascontiguousarray(rows[::2], dtype=np.float32), m=2, e=0.5))
    column = rows[:, 0]
    assert same(moxrqa.rqa(column, e=0.5), moxrqa.rqa(column.reshape(-1, 1), e=0.5))


def test_signatures_and_help_show_every_keyword(flavour):
    module = flavour.module
    for function, keywords in (
            (module.rqa, ["x", "y", "m", "t", "e", "w", "l_min", "v_min", "norm", "joint", "rr", "zscore",
                          "threads", "progress"]),
            (module.windowed, ["window", "step", "y", "l_min", "v_min", "rr", "zscore"]),
            (module.recurrence_points, ["x", "y", "m", "t", "e", "w", "norm", "joint"]),
            (module.recurrence_matrix, ["x", "y", "m", "e", "dense"]),
            (module.histograms, ["x", "y", "m", "t", "e", "w", "norm", "joint"]),
            (module.profile, ["x", "y", "max_lag", "m", "t", "e", "w", "norm"])):
        parameters = inspect.signature(function).parameters
        assert function.__module__ == module.__name__
        for keyword in keywords:
            assert keyword in parameters, (function.__name__, keyword)
            assert re.search(r"^ +" + keyword + r" ", function.__doc__, re.M), (function.__name__, keyword)
        assert parameters["m"].kind == inspect.Parameter.KEYWORD_ONLY
