"""The result classes: the measures of one analysis (with the histograms that give them for
other minimal line lengths) and those of sliding windows."""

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


def _float32_text(value):
    """The shortest text that reads back as the same float32, as numpy prints float32."""
    return str(np.float32(value))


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
        l_min = self.l_min if l_min is None else _checks.integer("l_min", l_min)
        v_min = self.v_min if v_min is None else _checks.integer("v_min", v_min)
        values = self._core.measures(self._histograms["L"], self._histograms["V"], self._histograms["W"],
                                     self._summary, self._distance_plot, l_min, v_min)
        values["e"], values["N"] = self._values["e"], self._values["N"]
        settings = dict(self._settings, l_min=l_min, v_min=v_min)
        return RQAResult(values, settings, self._histograms, self._summary, self._distance_plot, self._core)

    def to_pandas(self):
        """The measures, "e" and "N" as a pandas Series keyed by the results file's labels."""
        return _needs_pandas("to_pandas()").Series(self.as_dict(), name="rqa")

    def __repr__(self):
        def text(label, value):
            if label in WHOLE or label == "N":
                return str(value)
            return _float32_text(value)
        settings = ", ".join(f"{k}={v!r}" for k, v in self._settings.items())
        measures = ", ".join(f"{ATTRIBUTES[label]}={text(label, self._values[label])}" for label in LABELS)
        return (f"RQAResult(N={self.N}, e={_float32_text(self.e)}, {settings},\n"
                f"          {measures})")


class WindowedResult:
    """The RQA measures of sliding windows: one value per window in numpy arrays.

    start and end are each window's rows [start, end), counted from 0; each measure is an
    attribute as of RQAResult (RR, DET, DET_RR, ..., F_min), with e (the threshold used) and
    N (embedded vectors).  The settings are echoed: window, step, m, t, w, norm, l_min,
    v_min, mode.  len() is the number of windows; as_dict() gives the arrays keyed by the
    results file's labels with "start", "end", "e" and "N"; to_pandas() a DataFrame of them.
    """

    def __init__(self, columns, settings):
        self._columns = columns
        self._settings = settings

    def __getattr__(self, name):
        return _attribute("WindowedResult", name, self._columns, ("start", "end", "e", "N"), self._settings)

    def __dir__(self):
        return sorted(set(super().__dir__()) | set(ATTRIBUTES.values()) | {"start", "end", "e", "N"} |
                      set(self._settings))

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

    def to_pandas(self):
        """A pandas DataFrame: one row per window, one column per key of as_dict()."""
        return _needs_pandas("to_pandas()").DataFrame(self.as_dict())

    def __repr__(self):
        settings = ", ".join(f"{k}={v!r}" for k, v in self._settings.items())
        return f"WindowedResult({len(self)} windows, {settings})"
