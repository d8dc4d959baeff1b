"""The package's functions over one compiled core: bind(core) makes them for the core of
either program, so that moxrqa and moxrqa.x86_64i share every signature, check and text."""

import contextlib

import numpy as np

from . import _checks
from ._results import (EmbeddingResult, HistogramsResult, ProfileResult, RecurrencePoints, SurrogateTestResult,
                       WindowedResult, rqa_result)

PROGRESS_TEXT = """    progress False: nothing shown; True: a tqdm bar when tqdm is installed, else the program's
             progress bar on standard error; or a callable f(done, total), called on the
             calling thread about every hundredth of the scan (an exception it raises stops
             the scan and is raised)
"""

SHARED = """
    x        the series: array-like of numbers, 1-D (one column) or 2-D (rows x columns),
             read as float32 (the program's precision); NaN and infinities are refused
    y        a second series of the same shape: a cross recurrence plot (-j), or a joint
             recurrence plot with joint=True (-J); None for a recurrence plot of x
    m        embedding dimension (-m), at least 1
    t        embedding delay in rows (-t), at least 0
    e        threshold (-e): a cell is recurrent when its distance is below e; negative for a
             distance plot, which keeps every cell with its distance
    w        Theiler window (-w): cells with |i - j| < w are left out
    norm     "euclidean"; "max" (also "chebyshev", "supremum"); "min" (also "manhattan",
             "cityblock": the sum of absolute differences); "op" (order patterns) (-n)
    joint    with y: a joint recurrence plot instead of a cross recurrence plot (-J)
    rr       None, or a recurrence rate in (0, 1]: e becomes the smallest float32 threshold
             whose plot has at least that rate (--rr); not with e < 0 or norm="op"
    zscore   standardise each column of each series to mean 0 and standard deviation 1 first
             (--zscore; per window in windowed())
    threads  worker threads of the scan, at least 1; None: MOX_THREADS, else the CPUs available
""" + PROGRESS_TEXT


LINES = """
    l_min    minimal diagonal line length for DET, L and L_entr (-l)
    v_min    minimal vertical line length for LAM, TT and V_entr (-v)"""

# The sides recurrence_image draws: from 16 to 65536 pixels.
IMAGE_SIDES = (16, 65536)

# The largest plot recurrence_matrix(dense=True) makes: 2**30 cells, a GiB of booleans.
DENSE_CELLS = 2**30


def _scan(x, y, m, t, e, w, norm, joint, rr, zscore, threads, progress):
    """The checked arguments every scan shares, as the core's keywords."""
    return dict(m=_checks.integer("m", m, 1), t=_checks.integer("t", t, 0), e=_checks.real("e", e),
                w=_checks.integer("w", w), norm=_checks.norm(norm), joint=_checks.flag("joint", joint),
                rr=_checks.rate(rr), zscore=_checks.flag("zscore", zscore),
                threads=_checks.optional_integer("threads", threads, 1), progress=_checks.progress(progress),
                y=_checks.optional_series("y", y)), _checks.series("x", x)


@contextlib.contextmanager
def _told(unit):
    """What the core is given for progress=True: the update of a tqdm bar counting `unit`
    (closed after the call) when tqdm is installed, else True (the program's bar)."""
    try:
        from tqdm.auto import tqdm
    except ImportError:
        yield True
        return
    bar, shown = None, 0

    def update(done, total):
        nonlocal bar, shown
        if bar is None:
            bar = tqdm(total=total, unit=unit)
        bar.update(done - shown)
        shown = done

    try:
        yield update
    finally:
        if bar is not None:
            bar.close()


def _run(function, unit, *args, progress, **kwargs):
    """A function of the core, its progress shown as the caller asked (see _told)."""
    if progress is not True:
        return function(*args, progress=progress, **kwargs)
    with _told(unit) as told:
        return function(*args, progress=told, **kwargs)


def _mode(y, joint):
    return "recurrence" if y is None else "joint" if joint else "cross"


def _rqa_settings(kwargs, l_min, v_min):
    """An RQAResult's settings from the checked arguments of its scan."""
    return {"m": kwargs["m"], "t": kwargs["t"], "w": kwargs["w"], "norm": kwargs["norm"], "l_min": l_min,
            "v_min": v_min, "mode": _mode(kwargs["y"], kwargs["joint"])}


def bind(core, module):
    """The functions of the package over `core`, their __module__ set to `module`."""

    def rqa(x, y=None, *, m=1, t=1, e=1.0, w=1, l_min=2, v_min=2, norm="euclidean", joint=False, rr=None,
            zscore=False, threads=None, progress=False):
        kwargs, x = _scan(x, y, m, t, e, w, norm, joint, rr, zscore, threads, progress)
        l_min, v_min = _checks.integer("l_min", l_min), _checks.integer("v_min", v_min)
        raw = _run(core.rqa, "column", x, l_min=l_min, v_min=v_min, **kwargs)
        return rqa_result(raw, _rqa_settings(kwargs, l_min, v_min), core)

    rqa.__doc__ = """The recurrence quantification analysis of x (against y): an RQAResult.

The result holds the 19 measures of the program's results file (-o) as attributes (RR, DET,
DET_RR, LAM, ..., F_min), the threshold used e, the number of embedded vectors N and the
settings; as_dict() keys them by the file's labels ("DET/RR").  Its with_lines(l_min=...,
v_min=...) gives the measures for other minimal line lengths without a new scan.
""" + LINES + SHARED + """
Example:
    >>> import numpy as np, moxrqa
    >>> x = np.sin(np.arange(1000) * 0.1)
    >>> q = moxrqa.rqa(x, m=3, t=5, e=0.2)
    >>> print(f"RR {q.RR:g}, DET {q.DET:g}, L {q.L:g}, N {q.N}")
    RR 0.0579471, DET 1, L 31.9786, N 990
"""

    def windowed(x, window, step=None, *, y=None, m=1, t=1, e=1.0, w=1, l_min=2, v_min=2, norm="euclidean",
                 joint=False, rr=None, zscore=False, threads=None, progress=False, histograms=False):
        window = _checks.integer("window", window, 1)
        step = window if step is None else _checks.integer("step", step, 1)
        kwargs, x = _scan(x, y, m, t, e, w, norm, joint, rr, zscore, threads, progress)
        l_min, v_min = _checks.integer("l_min", l_min), _checks.integer("v_min", v_min)
        histograms = _checks.flag("histograms", histograms)
        raw = dict(_run(core.windowed, "window", x, window, step, l_min=l_min, v_min=v_min, histograms=histograms,
                        **kwargs))
        lines = {key: raw.pop(key) for key in ("hist_L", "hist_V", "hist_W", "summary", "distance_plot")} \
            if histograms else None
        settings = dict(window=window, step=step, **_rqa_settings(kwargs, l_min, v_min))
        return WindowedResult(raw, settings, lines, core)

    windowed.__doc__ = """The RQA of the windows of `window` rows that start every `step` rows: a WindowedResult.

Windows start at rows 0, step, 2 step, ... as long as they fit in the series (--window,
--step); each window's values are those rqa() gives on just its rows (with rr, each window
gets its own e).  Windows run in parallel on the threads.  The result holds one numpy array
per measure (RR, DET, ..., as attributes), start and end (rows [start, end), from 0), e and N.
With histograms=True it keeps each window's line histograms, and its with_lines(l_min=...,
v_min=...) gives every window's measures for other minimal lines without a new scan.

    window   rows per window, at least 1 (--window)
    step     rows from one window's start to the next, at least 1; None: the window (--step)
    histograms  keep each window's histograms of lines (memory: up to 3 x 8 bytes per row
             of the window, for each window)
""" + LINES + SHARED

    def recurrence_points(x, y=None, *, m=1, t=1, e=1.0, w=1, norm="euclidean", joint=False, rr=None,
                          zscore=False, threads=None, progress=False):
        kwargs, x = _scan(x, y, m, t, e, w, norm, joint, rr, zscore, threads, progress)
        raw = _run(core.recurrence_points, "column", x, **kwargs)
        if "distance" in raw:
            return RecurrencePoints(raw["i"], raw["j"], raw["distance"])
        starts = raw["starts"]
        i = np.repeat(np.arange(len(starts) - 1, dtype=np.int64), np.diff(starts))
        return RecurrencePoints(i, raw["indices"].astype(np.int64), None)

    recurrence_points.__doc__ = """The recurrence points outside the Theiler window, as the plot file (-r) lists them.

A RecurrencePoints (i, j, distance), a named tuple that unpacks as `i, j, d = ...`: i the
columns (the vectors of x) and j the rows (the vectors of y) of the points, int64 arrays
counted from 0, column by column and each column's rows in increasing order; distance None.
For a distance plot (e < 0) every cell outside the Theiler window, distance a float32 array
of their distances.  The arrays take 16 bytes per point (20 for a distance plot);
recurrence_matrix() holds the same points in 5.
""" + SHARED

    def recurrence_matrix(x, y=None, *, m=1, t=1, e=1.0, w=1, norm="euclidean", joint=False, rr=None,
                          zscore=False, threads=None, progress=False, dense=False):
        dense = _checks.flag("dense", dense)
        kwargs, x = _scan(x, y, m, t, e, w, norm, joint, rr, zscore, threads, progress)
        if kwargs["e"] < 0 and kwargs["rr"] is None:
            raise ValueError(f"recurrence_matrix needs a threshold e of at least 0, got {kwargs['e']} "
                             "(recurrence_points gives the distances of a distance plot)")
        if not dense:
            try:
                import scipy.sparse
            except ImportError:
                raise ImportError("recurrence_matrix needs scipy for a sparse matrix, which is not installed "
                                  "(pip install scipy), or dense=True") from None
        rows = x.shape[0]
        n = max(rows - (kwargs["m"] - 1) * kwargs["t"], 0)
        if dense and n * n > DENSE_CELLS:
            raise ValueError(f"dense=True would make a {n} x {n} array, more than the {DENSE_CELLS} cells "
                             "it makes at most: take the sparse matrix")
        # The core lists the columns of each row (of M[j, i]): the arrays of a CSR matrix, in
        # canonical form.  A recurrence or joint recurrence plot is symmetric (M[j, i] == M[i, j]),
        # so its list of the rows of each column, the scan's, is that list; a cross plot's is
        # turned round.
        symmetric = kwargs["y"] is None or kwargs["joint"]
        raw = _run(core.recurrence_points, "column", x, by_rows=not symmetric, **kwargs)
        indices, starts = raw["indices"], raw["starts"]
        if dense:
            plot = np.zeros((n, n), dtype=bool)
            for j in np.flatnonzero(np.diff(starts)):
                plot[j, indices[starts[j]:starts[j + 1]]] = True
            return plot
        if starts.dtype != indices.dtype:
            indices = indices.astype(starts.dtype)  # 2**31 points or more: 64-bit indices
        matrix = scipy.sparse.csr_matrix((np.ones(len(indices), dtype=bool), indices, starts), shape=(n, n))
        matrix.has_canonical_format = True
        return matrix

    recurrence_matrix.__doc__ = """The recurrence plot as a matrix M of N x N booleans, M[j, i] true for the recurrence point (i, j).

A scipy.sparse CSR matrix (scipy is needed for it) in canonical form, its indices 32-bit
integers while there are fewer than 2**31 points; with dense=True a numpy bool array
instead, refused above 2**30 cells.  The Theiler window's cells are false.  A distance plot
(e < 0) is refused: recurrence_points() gives its distances.  Memory: the matrix's 5 bytes
per point, and at most 8 more per point while it is made.

    dense    a numpy bool array instead of a sparse matrix
""" + SHARED

    def recurrence_image(x, y=None, *, size=None, m=1, t=1, e=1.0, w=1, norm="euclidean", joint=False, rr=None,
                         zscore=False, threads=None, progress=False):
        kwargs, x = _scan(x, y, m, t, e, w, norm, joint, rr, zscore, threads, progress)
        if size is None:
            size = -1
        else:
            size = _checks.integer("size", size, 0)
            if size != 0 and not IMAGE_SIDES[0] <= size <= IMAGE_SIDES[1]:
                raise ValueError(f"size must be None, 0 or lie between {IMAGE_SIDES[0]} and {IMAGE_SIDES[1]}, "
                                 f"got {size}")
            n = max(x.shape[0] - (kwargs["m"] - 1) * kwargs["t"], 0)
            if size > n:
                raise ValueError(f"size {size} is larger than the plot ({n} vectors)")
            if size == 0 and n > IMAGE_SIDES[1]:
                raise ValueError(f"size=0 draws at most {IMAGE_SIDES[1]} vectors cell by cell; the plot has {n}")
        pixels, _ = _run(core.recurrence_image, "column", x, size=size, **kwargs)
        return pixels

    recurrence_image.__doc__ = """The recurrence plot as a picture: a numpy uint8 array, for matplotlib's imshow.

The array's row r holds the plot's rows (the vectors of y) of pixel row r from the top, its
column c the plot's columns (the vectors of x): pixel [0, 0] holds the cell (0, 0), as
recurrence_matrix's M[j, i].  Without the point list, in memory of the picture's size.

A plot of at most 8192 vectors is drawn cell by cell (size=None), black (0) a recurrence
point, white (255) not, the Theiler window's cells white.  Larger plots, or a size P, give a
P x P overview: pixel column c covers the plot's columns [c N // P, (c + 1) N // P), rows
likewise, and its grey is 255 - (510 k + n) // (2 n), k the recurrence points among its n
cells: the share of white, rounded half up.  A distance plot (e < 0) gives an array of
side x side x 3 colours: each cell's distance d (a block's mean over its cells outside the
Theiler window) at index floor(255 d / d_max) of the viridis scale, d_max the largest; the
Theiler window white.  The program's --png writes the same pixels.

    size     None: cell by cell up to 8192 vectors, else 2048 pixels on a side; 0: cell by
             cell whatever the size (at most 65536 vectors); else the side P, 16 .. 65536 and
             at most the plot's N
""" + SHARED

    def histograms(x, y=None, *, m=1, t=1, e=1.0, w=1, norm="euclidean", joint=False, rr=None, zscore=False,
                   threads=None, progress=False):
        kwargs, x = _scan(x, y, m, t, e, w, norm, joint, rr, zscore, threads, progress)
        raw = dict(_run(core.histograms, "column", x, **kwargs))
        settings = {"m": kwargs["m"], "t": kwargs["t"], "e": raw.pop("e"), "w": kwargs["w"], "norm": kwargs["norm"],
                    "N": raw.pop("N"), "mode": _mode(kwargs["y"], kwargs["joint"])}
        return HistogramsResult(raw, settings)

    histograms.__doc__ = """The histograms of one analysis: a HistogramsResult of int64 arrays of N + 1 slots, slot k for length k.

    L     diagonal lines (both triangles), as the -p file lists them from slot 1
    V     vertical lines, as the -q file lists them
    W     white vertical lines
    T1    recurrence times of the first type
    T2    recurrence times of the second type
    L_cumulative, V_cumulative  the cumulative forms of -p and -q with -c
Each is an attribute (result.L) and a key (result["L"], as_dict()); the settings are echoed
(m, t, e the threshold used, w, norm, N, mode); to_pandas() gives a DataFrame with a row per
length.  A distance plot (e < 0) has no lines: its histograms are empty of counts.
""" + SHARED

    def profile(x, y=None, max_lag=None, *, m=1, t=1, e=1.0, w=1, norm="euclidean", joint=False, rr=None,
                zscore=False, threads=None, progress=False):
        max_lag = _checks.optional_integer("max_lag", max_lag, 0)
        kwargs, x = _scan(x, y, m, t, e, w, norm, joint, rr, zscore, threads, progress)
        raw = _run(core.profile, "column", x, max_lag=max_lag, **kwargs)
        settings = {"m": kwargs["m"], "t": kwargs["t"], "e": raw["e"], "w": kwargs["w"], "norm": kwargs["norm"],
                    "max_lag": int(raw["lags"][-1]) if len(raw["lags"]) else 0, "N": raw["N"],
                    "mode": _mode(kwargs["y"], kwargs["joint"])}
        return ProfileResult(raw["lags"], raw["rates"], settings)

    profile.__doc__ = """The diagonal-wise recurrence profile (--profile): a ProfileResult, which unpacks as (lags, rates).

The lags k = j - i run from -K to K, K = max_lag (default and at most N - 1); rates[k + K] is
the share of recurrence points among the cells (i, i + k), NaN where the Theiler window
leaves the diagonal no cell.  For a cross plot, positive lags pair x with later values of y.
The result echoes the settings (m, t, e the threshold used, w, norm, max_lag the K used, N,
mode); to_pandas() gives the rates as a pandas Series indexed by lag.

    max_lag  the largest lag, at least 0 (--max-lag)
""" + SHARED

    def mutual_information(x, *, max_delay=None, bins=16):
        max_delay = _checks.optional_integer("max_delay", max_delay, 2)
        bins = _checks.integer("bins", bins, 2)
        return core.mutual_information(_checks.series("x", x), max_delay=max_delay, bins=bins)

    mutual_information.__doc__ = """The average mutual information I(k) of x, k = 0 .. K, in nats (--ami): a numpy array.

The pairs (x_i, x_{i+k}) fall in `bins` equal-width bins over each column's range; the value
is the mean over the columns.  K = max_delay, default min(100, rows / 10), at most rows / 2.
The definitions are the manual's (--embedding).
"""

    def false_nearest(x, *, t, max_dim=10, rtol=10.0, atol=2.0, w=None):
        t = _checks.integer("t", t, 1)
        max_dim = _checks.integer("max_dim", max_dim, 1)
        rtol, atol = _checks.positive("rtol", rtol), _checks.positive("atol", atol)
        w = _checks.optional_integer("w", w, 0)
        return core.false_nearest(_checks.series("x", x), t=t, max_dim=max_dim, rtol=rtol, atol=atol, w=w)

    false_nearest.__doc__ = """The false nearest neighbours at delay t and Cao's E1 and E2 (--fnn): a tuple (fnn, e1, e2).

Each array has a slot per dimension m = 1 .. max_dim (slot m - 1), NaN where undefined.
Neighbours closer in time than w rows are passed over (default: t).  A neighbour is false
when the next component takes it more than rtol times its distance away, or beyond atol
times the size of the attractor.  The definitions are the manual's (--embedding).
"""

    def estimate_embedding(x, *, t=None, m=None, max_delay=None, bins=16, max_dim=10, rtol=10.0, atol=2.0, w=None,
                           zscore=False, threads=None):
        t, m = _checks.optional_integer("t", t, 1), _checks.optional_integer("m", m, 1)
        max_delay = _checks.optional_integer("max_delay", max_delay, 2)
        bins, max_dim = _checks.integer("bins", bins, 2), _checks.integer("max_dim", max_dim, 1)
        rtol, atol = _checks.positive("rtol", rtol), _checks.positive("atol", atol)
        w = _checks.optional_integer("w", w, 0)
        zscore = _checks.flag("zscore", zscore)
        threads = _checks.optional_integer("threads", threads, 1)
        found = core.estimate_embedding(_checks.series("x", x), t=t, m=m, max_delay=max_delay, bins=bins,
                                        max_dim=max_dim, rtol=rtol, atol=atol, w=w, zscore=zscore, threads=threads)
        settings = {"max_delay": len(found["ami"]) - 1, "bins": bins, "max_dim": max_dim, "rtol": rtol,
                    "atol": atol, "w": found["t"] if w is None else w, "zscore": zscore}
        return EmbeddingResult(dict(found), settings)

    estimate_embedding.__doc__ = """The embedding of x as --embedding chooses it: an EmbeddingResult.

The delay t is the first minimum of the mutual information (unless t is given), then the
dimension m the first with at most 5 % false nearest neighbours (unless m is given).  The
result holds t, m, delay_rule, dimension_rule (how each was chosen), the curves ami, fnn,
e1, e2 as by mutual_information() and false_nearest(), reference_step (beyond 100,000
vectors the neighbours of every k-th are searched) and the settings used; as_dict() gives
them by name.  Warnings go to Python's warnings module.
"""

    def surrogates(x, *, n, kind="iaaft", seed=1, iterations=100, progress=False):
        n = _checks.integer("n", n, 1)
        seed = _seed(seed)
        iterations = _checks.integer("iterations", iterations, 1)
        progress = _checks.progress(progress)
        return _run(core.surrogates, "surrogate", _checks.series("x", x), n=n, kind=_kind(kind), seed=seed,
                    iterations=iterations, progress=progress)

    surrogates.__doc__ = """n surrogates of x (--surrogate-data), as float32: an array of n x rows (x columns).

kind is what they keep of the data: "shuffle" (the values, in a random order of the rows),
"ft" (the Fourier amplitudes, phases randomised), "aaft" (the values and about the
amplitudes), "iaaft" (the values exactly and the amplitudes closely, iterated at most
`iterations` times).  Surrogate k comes from the seed and k alone: the same seed gives the
same surrogates as the program's.  The definitions are the manual's (--surrogates).
""" + PROGRESS_TEXT.replace("the scan", "the work")

    def surrogate_test(x, y=None, *, n=99, kind="iaaft", seed=1, iterations=100, m=1, t=1, e=1.0, w=1, l_min=2,
                       v_min=2, norm="euclidean", joint=False, rr=None, zscore=False, threads=None, progress=False):
        n = _checks.integer("n", n, 1)
        seed = _seed(seed)
        iterations = _checks.integer("iterations", iterations, 1)
        kwargs, x = _scan(x, y, m, t, e, w, norm, joint, rr, zscore, threads, progress)
        l_min, v_min = _checks.integer("l_min", l_min), _checks.integer("v_min", v_min)
        kind = _kind(kind)
        raw = _run(core.surrogate_test, "analysis", x, n=n, kind=kind, seed=seed, iterations=iterations,
                   l_min=l_min, v_min=v_min, **kwargs)
        data = rqa_result(raw["data"], _rqa_settings(kwargs, l_min, v_min), core)
        tests = tuple(raw[key] for key in ("p_upper", "p_lower", "p_two", "left_out"))
        settings = {"n": n, "kind": kind, "seed": seed, "iterations": iterations}
        return SurrogateTestResult(data, raw["surrogates"], tests, settings)

    surrogate_test.__doc__ = """The RQA of x (against y) and of n surrogates, with the rank test of every measure (--surrogates).

Each surrogate of x (of y, for a cross or joint plot) is analysed exactly as the data (with
rr, each its own threshold).  Returns a SurrogateTestResult: data, the data's RQAResult;
surrogates, a dict of arrays of every surrogate's measures (keyed as RQAResult.as_dict()),
"e" and "N"; p_upper, p_lower, p_two, dicts of the p-values by measure,
(1 + #{surrogate >= value}) / (n' + 1), the same with <=, and min(1, 2 min(both));
left_out, how many surrogates had no value of a measure (n' counts the others); the
settings echoed; to_pandas() the table of values and p-values.  The progress counts the
data's analysis and each surrogate's as one step each.
""" + LINES + SHARED

    functions = [rqa, windowed, recurrence_points, recurrence_matrix, recurrence_image, histograms, profile, mutual_information,
                 false_nearest, estimate_embedding, surrogates, surrogate_test]
    for function in functions:
        function.__module__ = module
        function.__qualname__ = function.__name__
    return {function.__name__: function for function in functions}


def _seed(value):
    if isinstance(value, (bool, np.bool_)) or not hasattr(type(value), "__index__"):
        raise TypeError(f"seed must be an integer, got {value!r}")
    value = int(value.__index__())
    if not 0 <= value < 2**64:
        raise ValueError(f"seed must lie in [0, 2**64 - 1], got {value}")
    return value


def _kind(value):
    if not isinstance(value, str):
        raise TypeError(f"kind must be a string, got {value!r}")
    if value not in ("shuffle", "ft", "aaft", "iaaft"):
        raise ValueError(f"kind must be 'shuffle', 'ft', 'aaft' or 'iaaft', got {value!r}")
    return value
