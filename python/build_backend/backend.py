"""The build backend of mox-rqa: setuptools', asking for the Python packages pybind11 and cmake
only where the system has no pybind11 for CMake or no cmake program, so that an offline build
without isolation takes the system's (Debian's pybind11-dev and cmake)."""

import glob
import os
import shutil
import sys

from setuptools import build_meta as _setuptools
from setuptools.build_meta import *  # noqa: F401,F403  (the hooks not redefined here)


def _missing():
    missing = []
    if shutil.which("cmake") is None:
        missing.append("cmake>=3.16")
    try:
        import pybind11  # noqa: F401
    except ImportError:
        # Debian's pybind11-dev has no Python package, only the CMake files.
        if not any(glob.glob(os.path.join(prefix, "*", "cmake", "pybind11", "pybind11Config.cmake")) +
                   glob.glob(os.path.join(prefix, "lib", "*", "cmake", "pybind11", "pybind11Config.cmake"))
                   for prefix in (sys.prefix, "/usr", "/usr/local")):
            missing.append("pybind11>=2.10")
    return missing


def get_requires_for_build_wheel(config_settings=None):
    return _setuptools.get_requires_for_build_wheel(config_settings) + _missing()


def get_requires_for_build_editable(config_settings=None):
    return _setuptools.get_requires_for_build_editable(config_settings) + _missing()
