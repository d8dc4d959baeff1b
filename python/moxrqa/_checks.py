"""The checks of every argument, made before the core is called: a TypeError for a value of
the wrong type, a ValueError for one out of range, in the argument's own name.  A message
never shows the data."""

import math
import numbers

import numpy as np

INT_MAX = 2**31 - 1

# Each norm by the program's name, then its other names.
NORMS = {
    "euclidean": "euclidean",
    "max": "max", "chebyshev": "max", "supremum": "max",
    "min": "min", "manhattan": "min", "cityblock": "min",
    "op": "op",
}
NORM_NAMES = ("'euclidean', 'max' (or 'chebyshev', 'supremum'), 'min' (or 'manhattan', "
              "'cityblock', the sum of absolute differences) or 'op' (order patterns)")


def integer(name, value, least=None):
    """A whole number (a Python int, a numpy integer, anything with __index__ but a bool) of at
    least `least` and within the C int range."""
    if isinstance(value, (bool, np.bool_)) or not hasattr(type(value), "__index__"):
        raise TypeError(f"{name} must be an integer, got {_shown(value)}")
    value = int(value.__index__())
    if least is not None and value < least:
        raise ValueError(f"{name} must be at least {least}, got {value}")
    if not -INT_MAX - 1 <= value <= INT_MAX:
        raise ValueError(f"{name} must lie within [-2**31, 2**31 - 1], got {value}")
    return value


def optional_integer(name, value, least=None):
    return None if value is None else integer(name, value, least)


def real(name, value):
    """A finite real number (int or float, numpy's too, but not a bool) as a float."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number, got {_shown(value)}")
    value = float(value)
    if not math.isfinite(value):
        raise ValueError(f"{name} must be a finite number, got {value}")
    return value


def positive(name, value):
    """A finite real number above 0, as a float."""
    value = real(name, value)
    if not value > 0:
        raise ValueError(f"{name} must be above 0, got {value}")
    return value


def flag(name, value):
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be True or False, got {_shown(value)}")
    return bool(value)


def progress(value):
    """False (for False or None), True, or a callable of (done, total)."""
    if value is None:
        return False
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    if callable(value):
        return value
    raise TypeError(f"progress must be True, False or a callable of (done, total), got {_shown(value)}")


def rate(value):
    if value is None:
        return None
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"rr must be a number, got {_shown(value)}")
    value = float(value)
    if not 0 < value <= 1:  # NaN fails too
        raise ValueError(f"rr must lie in (0, 1], got {value}")
    return value


def norm(value):
    if not isinstance(value, str):
        raise TypeError(f"norm must be a string, got {_shown(value)}")
    found = NORMS.get(value.lower())
    if found is None:
        raise ValueError(f"norm must be {NORM_NAMES}, got {value!r}")
    return found


def series(name, data):
    """The array-like `data` as a C-ordered float32 array of 1 or 2 dimensions, every value
    finite; refused with a TypeError or ValueError that describes it, never shows it."""
    if data is None:
        raise TypeError(f"{name} must be an array-like of numbers, not None")
    if isinstance(data, np.ma.MaskedArray):
        raise TypeError(f"{name} is a masked array: fill or drop the masked values first "
                        f"({name}.filled(value) or {name}.compressed())")
    if not isinstance(data, np.ndarray):
        try:
            data = np.asarray(data)
        except (ValueError, TypeError):
            raise TypeError(f"{name} must be an array-like of numbers (rows of equal length)") from None
    if data.dtype.kind == "c":
        raise TypeError(f"{name} holds complex numbers: pass the real parts, the moduli, or both as columns")
    if data.dtype.kind not in "biuf":
        raise TypeError(f"{name} must be an array-like of numbers, got an array of dtype {data.dtype}")
    if data.ndim not in (1, 2):
        raise ValueError(f"{name} must be 1-D (one series) or 2-D (rows x columns), got "
                         + ("a single number" if data.ndim == 0 else f"{data.ndim}-D, shape {data.shape}"))
    if data.ndim == 2 and data.shape[0] == 1 and data.shape[1] > 1:
        raise ValueError(f"{name} has shape {data.shape}: one row of {data.shape[1]} columns; for one series "
                         f"of {data.shape[1]} values pass {name}.ravel() (or {name}.T for rows x columns)")
    if data.size > INT_MAX or max(data.shape) > INT_MAX:
        raise ValueError(f"{name} holds more than {INT_MAX} values")
    with np.errstate(over="ignore", invalid="ignore"):  # values beyond float32 become infinite: refused below
        data = np.ascontiguousarray(data, dtype=np.float32)
    if not np.isfinite(data).all():
        raise ValueError(f"{name} holds a value that is not finite")
    return data


def optional_series(name, data):
    return None if data is None else series(name, data)


def _shown(value):
    """A value named in a message: its repr when short, else its type alone."""
    text = repr(value)
    return text if len(text) <= 40 and not isinstance(value, (np.ndarray, list, tuple, dict)) else f"a value of type {type(value).__name__}"
