"""Recurrence plots and recurrence quantification analysis (RQA) of series in memory.

The functions analyse a series x (and a second series y for cross and joint plots) with the
engine of the command-line program mox and give its numbers to the last digit: a value of
rqa() printed with six significant digits is the text of the results file (-o) of the same
analysis.

    rqa(x, ...)                 the RQA measures of one analysis: an RQAResult
    windowed(x, window, ...)    the RQA measures of sliding windows: a WindowedResult
    recurrence_points(x, ...)   the recurrence points (or a distance plot) as arrays: a RecurrencePoints
    recurrence_matrix(x, ...)   the recurrence plot as a scipy.sparse matrix (or a dense array)
    recurrence_image(x, ...)    the recurrence plot as a picture (uint8 array), any size
    histograms(x, ...)          the line length and recurrence time histograms: a HistogramsResult
    profile(x, ...)             the recurrence rate of each diagonal (lag): a ProfileResult
    mutual_information, false_nearest, estimate_embedding (an EmbeddingResult)    the choice of m and t
    surrogates, surrogate_test  surrogate series and the rank test of every measure (a SurrogateTestResult)

Data: any array-like of numbers, 1-D for one value per row or 2-D for rows x columns, is
converted once to float32 (the precision of the program).  The scans run with the interpreter
lock released, on `threads` threads; Ctrl-C stops them and raises KeyboardInterrupt.
progress=True shows a progress bar (tqdm's when tqdm is installed), progress=f calls f(done,
total) on the calling thread.  A bad
argument raises ValueError (TypeError for a wrong type).  moxrqa.x86_64i has the same
functions over the engine of the program's x86_64i build.
"""

from . import _core
from ._api import bind
from ._results import (EmbeddingResult, HistogramsResult, ProfileResult, RecurrencePoints, RQAResult,
                       SurrogateTestResult, WindowedResult)
from ._version import __version__

program_version = _core.program_version
"""The version text of the program whose engine this is, as `mox -V` prints it."""

globals().update(bind(_core, __name__))

__all__ = ["rqa", "windowed", "recurrence_points", "recurrence_matrix", "recurrence_image", "histograms", "profile",
           "mutual_information", "false_nearest", "estimate_embedding", "surrogates", "surrogate_test",
           "RQAResult", "WindowedResult", "HistogramsResult", "ProfileResult", "EmbeddingResult",
           "SurrogateTestResult", "RecurrencePoints", "program_version", "__version__"]
