from moxrqa import RQAResult as RQAResult, WindowedResult as WindowedResult
from typing import Any, Dict, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str
program_version: str

ArrayLike = npt.ArrayLike
Norm = str


def rqa(x: ArrayLike, y: Optional[ArrayLike] = ..., *, m: int = ..., t: int = ..., e: float = ..., w: int = ...,
        l_min: int = ..., v_min: int = ..., norm: Norm = ..., joint: bool = ..., rr: Optional[float] = ...,
        zscore: bool = ..., threads: Optional[int] = ..., progress: bool = ...) -> RQAResult: ...
def windowed(x: ArrayLike, window: int, step: Optional[int] = ..., *, y: Optional[ArrayLike] = ..., m: int = ...,
             t: int = ..., e: float = ..., w: int = ..., l_min: int = ..., v_min: int = ..., norm: Norm = ...,
             joint: bool = ..., rr: Optional[float] = ..., zscore: bool = ..., threads: Optional[int] = ...,
             progress: bool = ...) -> WindowedResult: ...
def recurrence_points(x: ArrayLike, y: Optional[ArrayLike] = ..., *, m: int = ..., t: int = ..., e: float = ...,
                      w: int = ..., norm: Norm = ..., joint: bool = ..., rr: Optional[float] = ..., zscore: bool = ...,
                      threads: Optional[int] = ..., progress: bool = ...) -> Tuple[npt.NDArray[Any], ...]: ...
def recurrence_matrix(x: ArrayLike, y: Optional[ArrayLike] = ..., *, m: int = ..., t: int = ..., e: float = ...,
                      w: int = ..., norm: Norm = ..., joint: bool = ..., rr: Optional[float] = ..., zscore: bool = ...,
                      threads: Optional[int] = ..., progress: bool = ..., dense: bool = ...) -> Any: ...
def histograms(x: ArrayLike, y: Optional[ArrayLike] = ..., *, m: int = ..., t: int = ..., e: float = ..., w: int = ...,
               norm: Norm = ..., joint: bool = ..., rr: Optional[float] = ..., zscore: bool = ...,
               threads: Optional[int] = ..., progress: bool = ...) -> Dict[str, npt.NDArray[np.int64]]: ...
def profile(x: ArrayLike, y: Optional[ArrayLike] = ..., max_lag: Optional[int] = ..., *, m: int = ..., t: int = ...,
            e: float = ..., w: int = ..., norm: Norm = ..., joint: bool = ..., rr: Optional[float] = ...,
            zscore: bool = ..., threads: Optional[int] = ...,
            progress: bool = ...) -> Tuple[npt.NDArray[np.int64], npt.NDArray[np.float64]]: ...
def mutual_information(x: ArrayLike, *, max_delay: Optional[int] = ..., bins: int = ...) -> npt.NDArray[np.float64]: ...
def false_nearest(x: ArrayLike, *, t: int, max_dim: int = ..., rtol: float = ..., atol: float = ...,
                  w: Optional[int] = ...) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64],
                                                   npt.NDArray[np.float64]]: ...
def estimate_embedding(x: ArrayLike, *, t: Optional[int] = ..., m: Optional[int] = ..., max_delay: Optional[int] = ...,
                       bins: int = ..., max_dim: int = ..., rtol: float = ..., atol: float = ...,
                       w: Optional[int] = ..., zscore: bool = ..., threads: Optional[int] = ...) -> Dict[str, Any]: ...
def surrogates(x: ArrayLike, *, n: int, kind: str = ..., seed: int = ..., iterations: int = ...) -> npt.NDArray[np.float32]: ...
def surrogate_test(x: ArrayLike, y: Optional[ArrayLike] = ..., *, n: int = ..., kind: str = ..., seed: int = ...,
                   iterations: int = ..., m: int = ..., t: int = ..., e: float = ..., w: int = ..., l_min: int = ...,
                   v_min: int = ..., norm: Norm = ..., joint: bool = ..., rr: Optional[float] = ..., zscore: bool = ...,
                   threads: Optional[int] = ..., progress: bool = ...) -> Dict[str, Any]: ...
