"""What the package's tests share: both flavours of the package (moxrqa, moxrqa.x86_64i) with
their programs, data written as the program reads it, runs of the program, and the results
file's number text."""

import importlib
import math
import os
import subprocess

import numpy as np
import pytest

FLAVOURS = [("moxrqa", "MOX_BINARY"), ("moxrqa.x86_64i", "MOX_X86_64I_BINARY")]


class Flavour:
    """A flavour of the package and the program built from the same sources."""

    def __init__(self, module, binary):
        self.module = module
        self.binary = binary

    def run(self, folder, *args, check=True):
        """Runs the program in `folder`; returns the completed process."""
        run = subprocess.run([self.binary, *args], cwd=folder, capture_output=True)
        run.stdout, run.stderr = run.stdout.decode(), run.stderr.decode()  # "\r" kept as it is
        if check:
            assert run.returncode == 0, run.stderr
        return run


@pytest.fixture(params=FLAVOURS, ids=[name for name, _ in FLAVOURS])
def flavour(request):
    name, variable = request.param
    binary = os.environ.get(variable)
    if not binary:
        pytest.skip(f"{variable} names no program to compare with")
    return Flavour(importlib.import_module(name), binary)


@pytest.fixture
def moxrqa():
    """The main flavour of the package, for tests that need no program."""
    return importlib.import_module("moxrqa")


def write_series(path, data):
    """Writes float32 data as a data file, each value in the digits that read back to it."""
    rows = np.asarray(data, dtype=np.float32)
    rows = rows.reshape(len(rows), -1)
    with open(path, "w") as f:
        for row in rows:
            f.write("\t".join("%.9g" % float(v) for v in row) + "\n")


def number(value):
    """A float as the program prints it by default (printf's %g, six significant digits)."""
    if math.isnan(value):
        return "-nan" if math.copysign(1.0, value) < 0 else "nan"
    return "%g" % value


def results_text(values):
    """The 19 values of an rqa() result (or a dict of them) as the fields of a results line.  DET/RR, LAM/DET and
    DIV are written "NaN" where they are undefined: no recurrence, no DET, no line."""
    fields = []
    for label in LABELS:
        v = values[label]
        if label in ("L_max", "V_max", "W_max", "W_prob"):
            assert isinstance(v, (int, np.integer)), label
            fields.append(str(int(v)))
        elif (label == "DET/RR" and not values["RR"] > 0) or (label == "LAM/DET" and not values["DET"] > 0) \
                or (label == "DIV" and math.isnan(v)):
            assert math.isnan(v), label
            fields.append("NaN")
        else:
            fields.append(number(v))
    return fields


def same(a, b):
    """Whether two results of rqa() (or their dicts) hold the same values, NaN equal to NaN."""
    a, b = (v.as_dict() if hasattr(v, "as_dict") else v for v in (a, b))
    return a.keys() == b.keys() and all(a[k] == b[k] or (math.isnan(a[k]) and math.isnan(b[k])) for k in a)


LABELS = ["RR", "DET", "DET/RR", "LAM", "LAM/DET", "L_max", "L", "L_entr", "DIV", "V_max", "TT", "V_entr",
          "T1", "T2", "W_max", "W_mean", "W_entr", "W_prob", "F_min"]
