"""The result classes: the measures of one analysis (with the histograms that give them for
other minimal line lengths), those of sliding windows, the histograms of one analysis, the
recurrence points, the estimate of the embedding and the surrogate test."""

import collections
import math

import numpy as np

from . import _checks

# The results file's labels, in its order, and the attribute each is read as.
LABELS = ("RR", "DET", "DET/RR", "LAM", "LAM/DET", "L_max", "L", "L_entr", "DIV", "V_max", "TT", "V_entr",
          "T1", "T2", "W_max", "W_mean", "W_entr", "W_prob", "F_min")
ATTRIBUTES = {label: label.replace("/", "_") for label in LABELS}
WHOLE = ("L_max", "V_max", "W_max", "W_prob")
SETTINGS = ("m", "t", "e", "w", "norm", "l_min", "v_min", "N", "mode")
LABEL_OF = {attribute: label for label, attribute in ATTRIBUTES.items()}  # attribute -> label


def _attribute(owner, name, values, keys, settings):
    """The measure `name` (by its attribute name) or one of `keys` of `values`, else a setting."""
    if name.startswith("_"):
        raise AttributeError(name)
    if name in LABEL_OF:
        return values[LABEL_OF[name]]
    if name in keys:
        return values[name]
    if name in settings:
        return settings[name]
    raise AttributeError(f"'{owner}' object has no attribute '{name}'")


def _lookup(owner, name, *places):
    """For __getattr__: `name` in the first of the dicts `places` that holds it."""
    if not name.startswith("_"):
        for place in places:
            if name in place:
                return place[name]
    raise AttributeError(f"'{owner}' object has no attribute '{name}'")


def _float32_text(value):
    """The shortest text that reads back as the same float32, as numpy prints float32."""
    return str(np.float32(value))


def _measure_text(label, value):
    """A measure's value in repr(): a whole number as it is, a float32 in its shortest text."""
    return str(value) if label in WHOLE or label == "N" else _float32_text(value)


def _settings_text(settings):
    return ", ".join(f"{k}={_float32_text(v) if k == 'e' else repr(v)}" for k, v in settings.items())


def _lines_measures(core, hist_L, hist_V, hist_W, summary, distance_plot, l_min, v_min):
    """The measures (by label) of a scan's kept lines with the minimal lengths l_min and v_min."""
    return core.measures(hist_L, hist_V, hist_W, summary, distance_plot, l_min, v_min)


def _minimal_lines(owner, l_min, v_min):
    l_min = owner.l_min if l_min is None else _checks.integer("l_min", l_min)
    v_min = owner.v_min if v_min is None else _checks.integer("v_min", v_min)
    return l_min, v_min


def rqa_result(raw, settings, core):
    """The RQAResult of what the core's rqa() returns."""
    values = {label: raw[label] for label in LABELS}
    values["e"], values["N"] = raw["e"], raw["N"]
    histograms = {"L": raw["hist_L"], "V": raw["hist_V"], "W": raw["hist_W"]}
    return RQAResult(values, settings, histograms, raw["summary"], raw["distance_plot"], core)


def _needs_pandas(what):
    try:
        import pandas
    except ImportError:
        raise ImportError(f"{what} needs pandas, which is not installed (pip install pandas)") from None
    return pandas


class RQAResult:
    """The RQA measures of one analysis, as the program's results file holds them.

    Every measure is an attribute named by its label, "/" written "_": RR, DET, DET_RR, LAM,
    LAM_DET, L_max, L, L_entr, DIV, V_max, TT, V_entr, T1, T2, W_max, W_mean, W_entr, W_prob,
    F_min (the float32 values as Python floats; L_max, V_max, W_max and W_prob ints; DET_RR,
    LAM_DET and DIV NaN where the file writes "NaN").  The settings are echoed: m, t, e (the
    threshold used, the one found for rr), w, norm, l_min, v_min, N (embedded vectors) and
    mode ("recurrence", "cross" or "joint").  hist_L, hist_V and hist_W are the histograms of
    diagonal, vertical and white vertical lines, slot k for length k, up to the longest line.

    as_dict() gives the measures keyed by the file's labels ("DET/RR") with "e" and "N";
    result["DET/RR"] reads one of them.  with_lines(l_min=..., v_min=...) gives the measures
    for other minimal line lengths without a new scan; to_pandas() a pandas Series.
    """

    def __init__(self, values, settings, histograms, summary, distance_plot, core):
        self._values = values              # label -> value, and "e", "N"
        self._settings = settings          # m, t, w, norm, l_min, v_min, mode
        self._histograms = histograms      # "L", "V", "W" -> int64 arrays
        self._summary = summary            # the scan's raw summary, for with_lines()
        self._distance_plot = distance_plot
        self._core = core

    def __getattr__(self, name):
        if name in ("hist_L", "hist_V", "hist_W"):
            return self._histograms[name[-1]].copy()
        return _attribute("RQAResult", name, self._values, ("e", "N"), self._settings)

    def __dir__(self):
        return sorted(set(super().__dir__()) | set(ATTRIBUTES.values()) | set(SETTINGS) |
                      {"hist_L", "hist_V", "hist_W"})

    def __getitem__(self, label):
        return self._values[label]

    def __eq__(self, other):
        if not isinstance(other, RQAResult):
            return NotImplemented
        same = lambda a, b: a == b or (isinstance(a, float) and math.isnan(a) and math.isnan(b))
        return self._settings == other._settings and all(same(v, other._values[k]) for k, v in self._values.items())

    __hash__ = None

    def as_dict(self):
        """The measures keyed by the results file's labels, with "e" and "N"."""
        return dict(self._values)

    @property
    def settings(self):
        """The settings of the analysis: m, t, e, w, norm, l_min, v_min, N and mode."""
        return {"m": self.m, "t": self.t, "e": self.e, "w": self.w, "norm": self.norm, "l_min": self.l_min,
                "v_min": self.v_min, "N": self.N, "mode": self.mode}

    def with_lines(self, *, l_min=None, v_min=None):
        """The measures with other minimal diagonal (l_min) and vertical (v_min) line lengths,
        from the kept histograms: the values a new scan with them gives.  None keeps one."""
        l_min, v_min = _minimal_lines(self, l_min, v_min)
        values = _lines_measures(self._core, self._histograms["L"], self._histograms["V"], self._histograms["W"],
                                 self._summary, self._distance_plot, l_min, v_min)
        values["e"], values["N"] = self._values["e"], self._values["N"]
        settings = dict(self._settings, l_min=l_min, v_min=v_min)
        return RQAResult(values, settings, self._histograms, self._summary, self._distance_plot, self._core)

    def to_pandas(self):
        """The measures, "e" and "N" as a pandas Series keyed by the results file's labels."""
        return _needs_pandas("to_pandas()").Series(self.as_dict(), name="rqa")

    def __repr__(self):
        measures = ", ".join(f"{ATTRIBUTES[label]}={_measure_text(label, self._values[label])}" for label in LABELS)
        return (f"RQAResult(N={self.N}, e={_float32_text(self.e)}, {_settings_text(self._settings)},\n"
                f"          {measures})")


class WindowedResult:
    """The RQA measures of sliding windows: one value per window in numpy arrays.

    start and end are each window's rows [start, end), counted from 0; each measure is an
    attribute as of RQAResult (RR, DET, DET_RR, ..., F_min), with e (the threshold used) and
    N (embedded vectors).  The settings are echoed: window, step, m, t, w, norm, l_min,
    v_min, mode.  len() is the number of windows; as_dict() gives the arrays keyed by the
    results file's labels with "start", "end", "e" and "N"; to_pandas() a DataFrame of them.

    Made with windowed(..., histograms=True), it keeps each window's histograms: hist_L,
    hist_V and hist_W are lists of a histogram per window (as RQAResult's), and
    with_lines(l_min=..., v_min=...) gives every window's measures for other minimal lines.
    """

    def __init__(self, columns, settings, lines=None, core=None):
        self._columns = columns    # "start", "end", labels, "e", "N" -> arrays
        self._settings = settings  # window, step, m, t, w, norm, l_min, v_min, mode
        self._lines = lines        # None, or "hist_L", "hist_V", "hist_W", "summary" (lists), "distance_plot"
        self._core = core

    def __getattr__(self, name):
        if name in ("hist_L", "hist_V", "hist_W"):
            return [h.copy() for h in self._kept_lines(name)[name]]
        return _attribute("WindowedResult", name, self._columns, ("start", "end", "e", "N"), self._settings)

    def _kept_lines(self, what):
        if self._lines is None:
            raise AttributeError(f"{what} needs the windows' histograms, kept only by windowed(..., histograms=True)")
        return self._lines

    def __dir__(self):
        kept = {"hist_L", "hist_V", "hist_W"} if self._lines is not None else set()
        return sorted(set(super().__dir__()) | set(ATTRIBUTES.values()) | {"start", "end", "e", "N"} |
                      set(self._settings) | kept)

    def __len__(self):
        return len(self._columns["start"])

    def __getitem__(self, label):
        return self._columns[label]

    @property
    def settings(self):
        return dict(self._settings)

    def as_dict(self):
        """The arrays keyed "start", "end", the results file's labels, "e" and "N"."""
        return dict(self._columns)

    def with_lines(self, *, l_min=None, v_min=None):
        """Every window's measures with other minimal diagonal (l_min) and vertical (v_min) line
        lengths, from the kept histograms: the values a new windowed() with them gives.  None
        keeps one.  Needs windowed(..., histograms=True)."""
        lines = self._kept_lines("with_lines()")
        l_min, v_min = _minimal_lines(self, l_min, v_min)
        each = [_lines_measures(self._core, *kept, lines["distance_plot"], l_min, v_min)
                for kept in zip(lines["hist_L"], lines["hist_V"], lines["hist_W"], lines["summary"])]
        columns = {"start": self._columns["start"], "end": self._columns["end"]}
        for label in LABELS:
            columns[label] = np.array([one[label] for one in each], dtype=np.int64 if label in WHOLE else np.float64)
        columns["e"], columns["N"] = self._columns["e"], self._columns["N"]
        return WindowedResult(columns, dict(self._settings, l_min=l_min, v_min=v_min), lines, self._core)

    def to_pandas(self):
        """A pandas DataFrame: one row per window, one column per key of as_dict()."""
        return _needs_pandas("to_pandas()").DataFrame(self.as_dict())

    def __repr__(self):
        kept = ", histograms kept" if self._lines is not None else ""
        return f"WindowedResult({len(self)} windows, {_settings_text(self._settings)}{kept})"


HISTOGRAMS = ("L", "V", "W", "T1", "T2", "L_cumulative", "V_cumulative")


class HistogramsResult:
    """The histograms of one analysis: int64 arrays of N + 1 slots, slot k for length k.

    L: diagonal lines (both triangles), as the -p file lists them from slot 1; V: vertical
    lines, as the -q file lists them; W: white vertical lines; T1, T2: recurrence times of
    the first and second type; L_cumulative, V_cumulative: the cumulative forms of -p and -q
    with -c.  A distance plot (e < 0) has no lines: its histograms hold no counts.  The
    settings are echoed: m, t, e (the threshold used), w, norm, N (embedded vectors), mode.
    as_dict() gives the arrays by these names, result["L"] reads one, to_pandas() gives a
    DataFrame with a row per length.
    """

    def __init__(self, histograms, settings):
        self._histograms = histograms  # name -> int64 array
        self._settings = settings      # m, t, e, w, norm, N, mode

    def __getattr__(self, name):
        return _lookup("HistogramsResult", name, self._histograms, self._settings)

    def __dir__(self):
        return sorted(set(super().__dir__()) | set(HISTOGRAMS) | set(self._settings))

    def __getitem__(self, name):
        return self._histograms[name]

    @property
    def settings(self):
        """The settings of the analysis: m, t, e, w, norm, N and mode."""
        return dict(self._settings)

    def as_dict(self):
        """The histograms by name: "L", "V", "W", "T1", "T2", "L_cumulative", "V_cumulative"."""
        return dict(self._histograms)

    def to_pandas(self):
        """A pandas DataFrame: a row per length 0 .. N (its index, "length"), a column per histogram."""
        pandas = _needs_pandas("to_pandas()")
        table = pandas.DataFrame(self.as_dict())
        table.index.name = "length"
        return table

    def __repr__(self):
        def longest(h):
            counted = np.flatnonzero(h)
            return int(counted[-1]) if len(counted) else 0
        lengths = ", ".join(f"{name}={longest(self._histograms[name])}" for name in ("L", "V", "W", "T1", "T2"))
        return f"HistogramsResult({_settings_text(self._settings)},\n                 longest counted: {lengths})"


class ProfileResult:
    """The recurrence rate of each diagonal of one analysis (--profile).

    lags holds the lags k = j - i from -max_lag to max_lag (int64), rates the share of
    recurrence points among the cells (i, i + k) of each (float64; NaN where the Theiler
    window leaves the diagonal no cell).  It unpacks as the pair: lags, rates = result.  The
    settings are echoed: m, t, e (the threshold used), w, norm, max_lag (the one used), N and
    mode.  as_dict() gives lags and rates; to_pandas() the rates as a Series indexed by lag.
    """

    def __init__(self, lags, rates, settings):
        self.lags = lags
        self.rates = rates
        self._settings = settings  # m, t, e, w, norm, max_lag, N, mode

    def __getattr__(self, name):
        return _lookup("ProfileResult", name, self._settings)

    def __dir__(self):
        return sorted(set(super().__dir__()) | set(self._settings))

    def __iter__(self):
        return iter((self.lags, self.rates))

    def __len__(self):
        return 2

    @property
    def settings(self):
        """The settings of the analysis: m, t, e, w, norm, max_lag, N and mode."""
        return dict(self._settings)

    def as_dict(self):
        return {"lags": self.lags, "rates": self.rates}

    def to_pandas(self):
        """The rates as a pandas Series indexed by lag."""
        pandas = _needs_pandas("to_pandas()")
        return pandas.Series(self.rates, index=pandas.Index(self.lags, name="lag"), name="rate")

    def __repr__(self):
        defined = np.flatnonzero(~np.isnan(self.rates))
        highest = ""
        if len(defined):
            k = defined[np.argmax(self.rates[defined])]
            highest = f", the highest rate {_float32_text(self.rates[k])} at lag {self.lags[k]}"
        return f"ProfileResult({_settings_text(self._settings)},\n              {len(self.lags)} lags{highest})"


class RecurrencePoints(collections.namedtuple("RecurrencePoints", ("i", "j", "distance"))):
    """The recurrence points of a plot, as the plot file (-r) lists them: a named tuple (i, j, distance).

    i and j are int64 arrays of the columns (vectors of x) and rows (vectors of y) of the
    points, counted from 0, column by column and each column's rows in increasing order.
    distance is None for a recurrence plot of a threshold, and for a distance plot (e < 0) a
    float32 array of the distance of each cell (i, j).  It unpacks as `i, j, d = points`.
    """

    __slots__ = ()

    def __repr__(self):
        with np.printoptions(threshold=6, edgeitems=3):
            arrays = ", ".join(f"{name}={value!r}" for name, value in zip(self._fields, self))
        return f"RecurrencePoints({len(self.i)} points, {arrays})"


class EmbeddingResult:
    """The embedding of a series as --embedding estimates it.

    t and m are the delay and dimension chosen; delay_rule and dimension_rule say how each
    was chosen ("given" for one passed in).  ami is the mutual information I(k), k = 0 ..
    max_delay, in nats; fnn, e1 and e2 are the share of false nearest neighbours and Cao's E1
    and E2 at delay t, slot m - 1 for dimension m = 1 .. max_dim, NaN where undefined.
    reference_step: beyond 100,000 vectors the neighbours of every k-th are searched (else
    1).  The settings are echoed: max_delay (the one used), bins, max_dim, rtol, atol, w (the
    Theiler window used) and zscore.  as_dict() gives all of them by name.
    """

    def __init__(self, found, settings):
        self._found = found        # t, m, delay_rule, dimension_rule, ami, fnn, e1, e2, reference_step
        self._settings = settings  # max_delay, bins, max_dim, rtol, atol, w, zscore

    def __getattr__(self, name):
        return _lookup("EmbeddingResult", name, self._found, self._settings)

    def __dir__(self):
        return sorted(set(super().__dir__()) | set(self._found) | set(self._settings))

    @property
    def settings(self):
        """The settings of the estimate: max_delay, bins, max_dim, rtol, atol, w and zscore."""
        return dict(self._settings)

    def as_dict(self):
        """t, m, delay_rule, dimension_rule, ami, fnn, e1, e2, reference_step, then the settings."""
        return dict(self._found, **self._settings)

    def __repr__(self):
        return (f"EmbeddingResult(t={self.t} ({self.delay_rule}), m={self.m} ({self.dimension_rule}),\n"
                f"                {_settings_text(self._settings)}, reference_step={self.reference_step},\n"
                f"                ami: {len(self.ami)} values, fnn, e1, e2: {len(self.fnn)} values)")


class SurrogateTestResult:
    """The RQA of a series and of its surrogates, with the rank test of every measure.

    data is the RQAResult of the series (its with_lines() recomputes the data's measures
    only).  surrogates holds every surrogate's measures: a dict of arrays keyed by the
    results file's labels, with "e" (each surrogate's threshold) and "N".  p_upper, p_lower
    and p_two are dicts of the p-values by label: (1 + #{surrogate >= value}) / (n' + 1),
    the same with <=, and min(1, 2 min(both)); left_out counts by label the surrogates
    without a value of the measure (n' counts the others).  The settings are echoed: n, kind,
    seed, iterations, m, t, e, w, norm, l_min, v_min, N and mode.  as_dict() gives data (as
    a dict), surrogates, p_upper, p_lower, p_two and left_out; to_pandas() a DataFrame with a
    row per measure: the data's value, the p-values and left_out.
    """

    def __init__(self, data, surrogates, tests, test_settings):
        self.data = data                     # RQAResult
        self.surrogates = surrogates         # label, "e", "N" -> array
        self.p_upper, self.p_lower, self.p_two, self.left_out = tests
        self._test_settings = test_settings  # n, kind, seed, iterations

    def __getattr__(self, name):
        return _lookup("SurrogateTestResult", name, self._test_settings,
                       self.data.settings if name in SETTINGS else {})

    def __dir__(self):
        return sorted(set(super().__dir__()) | set(self._test_settings) | set(SETTINGS))

    @property
    def settings(self):
        """The settings of the test: n, kind, seed, iterations, then the data's (RQAResult.settings)."""
        return dict(self._test_settings, **self.data.settings)

    def as_dict(self):
        return {"data": self.data.as_dict(), "surrogates": dict(self.surrogates), "p_upper": dict(self.p_upper),
                "p_lower": dict(self.p_lower), "p_two": dict(self.p_two), "left_out": dict(self.left_out)}

    def to_pandas(self):
        """A pandas DataFrame indexed by the results file's labels: value (the data's), p_upper,
        p_lower, p_two and left_out."""
        pandas = _needs_pandas("to_pandas()")
        values = self.data.as_dict()
        return pandas.DataFrame({"value": [values[label] for label in LABELS],
                                 "p_upper": [self.p_upper[label] for label in LABELS],
                                 "p_lower": [self.p_lower[label] for label in LABELS],
                                 "p_two": [self.p_two[label] for label in LABELS],
                                 "left_out": [self.left_out[label] for label in LABELS]},
                                index=pandas.Index(LABELS, name="measure"))

    def __repr__(self):
        values = self.data.as_dict()
        width = max(len(label) for label in LABELS)
        rows = "".join(f"\n    {label:<{width}}  {_measure_text(label, values[label]):<12}  p_upper={self.p_upper[label]:.4g}"
                       f" p_lower={self.p_lower[label]:.4g} p_two={self.p_two[label]:.4g}"
                       + (f" ({self.left_out[label]} left out)" if self.left_out[label] else "")
                       for label in LABELS)
        settings = dict(self.data._settings, N=self.data.N, e=self.data.e)
        return (f"SurrogateTestResult({_settings_text(self._test_settings)},\n    {_settings_text(settings)},"
                f"{rows})")
