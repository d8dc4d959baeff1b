from moxrqa import RQAResult as RQAResult, WindowedResult as WindowedResult
from moxrqa import HistogramsResult as HistogramsResult, EmbeddingResult as EmbeddingResult
from moxrqa import SurrogateTestResult as SurrogateTestResult, ProfileResult as ProfileResult
from moxrqa import RecurrencePoints as RecurrencePoints
from moxrqa import rqa as rqa
from moxrqa import windowed as windowed
from moxrqa import recurrence_points as recurrence_points
from moxrqa import recurrence_matrix as recurrence_matrix
from moxrqa import recurrence_image as recurrence_image
from moxrqa import histograms as histograms
from moxrqa import profile as profile
from moxrqa import mutual_information as mutual_information
from moxrqa import false_nearest as false_nearest
from moxrqa import estimate_embedding as estimate_embedding
from moxrqa import surrogates as surrogates
from moxrqa import surrogate_test as surrogate_test

__version__: str
program_version: str
