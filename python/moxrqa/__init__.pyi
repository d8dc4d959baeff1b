from typing import Any, Callable, Dict, Iterator, List, NamedTuple, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str
program_version: str

ArrayLike = npt.ArrayLike
Norm = str
Progress = Union[bool, Callable[[int, int], Any]]

class RQAResult:
    RR: float
    DET: float
    DET_RR: float
    LAM: float
    LAM_DET: float
    L_max: int
    L: float
    L_entr: float
    DIV: float
    V_max: int
    TT: float
    V_entr: float
    T1: float
    T2: float
    W_max: int
    W_mean: float
    W_entr: float
    W_prob: int
    F_min: float
    e: float
    N: int
    m: int
    t: int
    w: int
    norm: str
    l_min: int
    v_min: int
    mode: str
    hist_L: npt.NDArray[np.int64]
    hist_V: npt.NDArray[np.int64]
    hist_W: npt.NDArray[np.int64]
    @property
    def settings(self) -> Dict[str, Any]: ...
    def __getitem__(self, label: str) -> Union[float, int]: ...
    def as_dict(self) -> Dict[str, Union[float, int]]: ...
    def with_lines(self, *, l_min: Optional[int] = ..., v_min: Optional[int] = ...) -> "RQAResult": ...
    def to_pandas(self) -> Any: ...

class WindowedResult:
    start: npt.NDArray[np.int64]
    end: npt.NDArray[np.int64]
    RR: npt.NDArray[np.float64]
    DET: npt.NDArray[np.float64]
    DET_RR: npt.NDArray[np.float64]
    LAM: npt.NDArray[np.float64]
    LAM_DET: npt.NDArray[np.float64]
    L_max: npt.NDArray[np.float64]
    L: npt.NDArray[np.float64]
    L_entr: npt.NDArray[np.float64]
    DIV: npt.NDArray[np.float64]
    V_max: npt.NDArray[np.float64]
    TT: npt.NDArray[np.float64]
    V_entr: npt.NDArray[np.float64]
    T1: npt.NDArray[np.float64]
    T2: npt.NDArray[np.float64]
    W_max: npt.NDArray[np.float64]
    W_mean: npt.NDArray[np.float64]
    W_entr: npt.NDArray[np.float64]
    W_prob: npt.NDArray[np.float64]
    F_min: npt.NDArray[np.float64]
    e: npt.NDArray[np.float64]
    N: npt.NDArray[np.int64]
    window: int
    step: int
    m: int
    t: int
    w: int
    norm: str
    l_min: int
    v_min: int
    mode: str
    hist_L: List[npt.NDArray[np.int64]]
    hist_V: List[npt.NDArray[np.int64]]
    hist_W: List[npt.NDArray[np.int64]]
    @property
    def settings(self) -> Dict[str, Any]: ...
    def __len__(self) -> int: ...
    def __getitem__(self, label: str) -> npt.NDArray[Any]: ...
    def as_dict(self) -> Dict[str, npt.NDArray[Any]]: ...
    def with_lines(self, *, l_min: Optional[int] = ..., v_min: Optional[int] = ...) -> "WindowedResult": ...
    def to_pandas(self) -> Any: ...

class HistogramsResult:
    L: npt.NDArray[np.int64]
    V: npt.NDArray[np.int64]
    W: npt.NDArray[np.int64]
    T1: npt.NDArray[np.int64]
    T2: npt.NDArray[np.int64]
    L_cumulative: npt.NDArray[np.int64]
    V_cumulative: npt.NDArray[np.int64]
    m: int
    t: int
    e: float
    w: int
    norm: str
    N: int
    mode: str
    @property
    def settings(self) -> Dict[str, Any]: ...
    def __getitem__(self, name: str) -> npt.NDArray[np.int64]: ...
    def as_dict(self) -> Dict[str, npt.NDArray[np.int64]]: ...
    def to_pandas(self) -> Any: ...

class ProfileResult:
    lags: npt.NDArray[np.int64]
    rates: npt.NDArray[np.float64]
    m: int
    t: int
    e: float
    w: int
    norm: str
    max_lag: int
    N: int
    mode: str
    @property
    def settings(self) -> Dict[str, Any]: ...
    def __iter__(self) -> Iterator[npt.NDArray[Any]]: ...
    def __len__(self) -> int: ...
    def as_dict(self) -> Dict[str, npt.NDArray[Any]]: ...
    def to_pandas(self) -> Any: ...

class RecurrencePoints(NamedTuple):
    i: npt.NDArray[np.int64]
    j: npt.NDArray[np.int64]
    distance: Optional[npt.NDArray[np.float32]]

class EmbeddingResult:
    t: int
    m: int
    delay_rule: str
    dimension_rule: str
    ami: npt.NDArray[np.float64]
    fnn: npt.NDArray[np.float64]
    e1: npt.NDArray[np.float64]
    e2: npt.NDArray[np.float64]
    reference_step: int
    max_delay: int
    bins: int
    max_dim: int
    rtol: float
    atol: float
    w: int
    zscore: bool
    @property
    def settings(self) -> Dict[str, Any]: ...
    def as_dict(self) -> Dict[str, Any]: ...

class SurrogateTestResult:
    data: RQAResult
    surrogates: Dict[str, npt.NDArray[Any]]
    p_upper: Dict[str, float]
    p_lower: Dict[str, float]
    p_two: Dict[str, float]
    left_out: Dict[str, int]
    n: int
    kind: str
    seed: int
    iterations: int
    m: int
    t: int
    e: float
    w: int
    norm: str
    l_min: int
    v_min: int
    N: int
    mode: str
    @property
    def settings(self) -> Dict[str, Any]: ...
    def as_dict(self) -> Dict[str, Any]: ...
    def to_pandas(self) -> Any: ...

def rqa(x: ArrayLike, y: Optional[ArrayLike] = ..., *, m: int = ..., t: int = ..., e: float = ..., w: int = ...,
        l_min: int = ..., v_min: int = ..., norm: Norm = ..., joint: bool = ..., rr: Optional[float] = ...,
        zscore: bool = ..., threads: Optional[int] = ..., progress: Progress = ...) -> RQAResult: ...
def windowed(x: ArrayLike, window: int, step: Optional[int] = ..., *, y: Optional[ArrayLike] = ..., m: int = ...,
             t: int = ..., e: float = ..., w: int = ..., l_min: int = ..., v_min: int = ..., norm: Norm = ...,
             joint: bool = ..., rr: Optional[float] = ..., zscore: bool = ..., threads: Optional[int] = ...,
             progress: Progress = ..., histograms: bool = ...) -> WindowedResult: ...
def recurrence_points(x: ArrayLike, y: Optional[ArrayLike] = ..., *, m: int = ..., t: int = ..., e: float = ...,
                      w: int = ..., norm: Norm = ..., joint: bool = ..., rr: Optional[float] = ..., zscore: bool = ...,
                      threads: Optional[int] = ..., progress: Progress = ...) -> RecurrencePoints: ...
def recurrence_matrix(x: ArrayLike, y: Optional[ArrayLike] = ..., *, m: int = ..., t: int = ..., e: float = ...,
                      w: int = ..., norm: Norm = ..., joint: bool = ..., rr: Optional[float] = ..., zscore: bool = ...,
                      threads: Optional[int] = ..., progress: Progress = ..., dense: bool = ...) -> Any: ...
def recurrence_image(x: ArrayLike, y: Optional[ArrayLike] = ..., *, size: Optional[int] = ..., m: int = ...,
                     t: int = ..., e: float = ..., w: int = ..., norm: Norm = ..., joint: bool = ...,
                     rr: Optional[float] = ..., zscore: bool = ..., threads: Optional[int] = ...,
                     progress: Progress = ...) -> npt.NDArray[np.uint8]: ...
def histograms(x: ArrayLike, y: Optional[ArrayLike] = ..., *, m: int = ..., t: int = ..., e: float = ..., w: int = ...,
               norm: Norm = ..., joint: bool = ..., rr: Optional[float] = ..., zscore: bool = ...,
               threads: Optional[int] = ..., progress: Progress = ...) -> HistogramsResult: ...
def profile(x: ArrayLike, y: Optional[ArrayLike] = ..., max_lag: Optional[int] = ..., *, m: int = ..., t: int = ...,
            e: float = ..., w: int = ..., norm: Norm = ..., joint: bool = ..., rr: Optional[float] = ...,
            zscore: bool = ..., threads: Optional[int] = ...,
            progress: Progress = ...) -> ProfileResult: ...
def mutual_information(x: ArrayLike, *, max_delay: Optional[int] = ..., bins: int = ...) -> npt.NDArray[np.float64]: ...
def false_nearest(x: ArrayLike, *, t: int, max_dim: int = ..., rtol: float = ..., atol: float = ...,
                  w: Optional[int] = ...) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64],
                                                   npt.NDArray[np.float64]]: ...
def estimate_embedding(x: ArrayLike, *, t: Optional[int] = ..., m: Optional[int] = ..., max_delay: Optional[int] = ...,
                       bins: int = ..., max_dim: int = ..., rtol: float = ..., atol: float = ...,
                       w: Optional[int] = ..., zscore: bool = ..., threads: Optional[int] = ...) -> EmbeddingResult: ...
def surrogates(x: ArrayLike, *, n: int, kind: str = ..., seed: int = ..., iterations: int = ...,
               progress: Progress = ...) -> npt.NDArray[np.float32]: ...
def surrogate_test(x: ArrayLike, y: Optional[ArrayLike] = ..., *, n: int = ..., kind: str = ..., seed: int = ...,
                   iterations: int = ..., m: int = ..., t: int = ..., e: float = ..., w: int = ..., l_min: int = ...,
                   v_min: int = ..., norm: Norm = ..., joint: bool = ..., rr: Optional[float] = ..., zscore: bool = ...,
                   threads: Optional[int] = ..., progress: Progress = ...) -> SurrogateTestResult: ...
