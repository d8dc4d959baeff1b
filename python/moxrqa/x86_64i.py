"""moxrqa over the engine of the program's x86_64i build: the same functions, signatures and
checks as moxrqa, with the numbers of mox_x86_64i to the last digit."""

from . import _core_x86_64i as _core
from ._api import bind
from ._results import (EmbeddingResult, HistogramsResult, ProfileResult, RecurrencePoints, RQAResult,
                       SurrogateTestResult, WindowedResult)
from ._version import __version__

program_version = _core.program_version
"""The version text of the program whose engine this is, as `mox_x86_64i -V` prints it."""

globals().update(bind(_core, __name__))

__all__ = ["rqa", "windowed", "recurrence_points", "recurrence_matrix", "recurrence_image", "histograms", "profile",
           "mutual_information", "false_nearest", "estimate_embedding", "surrogates", "surrogate_test",
           "RQAResult", "WindowedResult", "HistogramsResult", "ProfileResult", "EmbeddingResult",
           "SurrogateTestResult", "RecurrencePoints", "program_version", "__version__"]
