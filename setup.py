"""Builds the compiled cores of moxrqa (_core and _core_x86_64i) with the project's CMake build,
for the interpreter that runs this, and puts them in the wheel beside the Python files.

The build tree is $MOX_BUILD_DIR, else ./build, when it was configured for this interpreter
(the same executable): only the two module targets are built there, so a built tree is
reused as it is.  Otherwise a tree of its own is configured under setuptools' build_temp."""

import glob
import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = os.path.dirname(os.path.abspath(__file__))
TARGETS = {"moxrqa._core": "mox_python", "moxrqa._core_x86_64i": "mox_python_x86_64i"}


def built_interpreter(tree):
    """The interpreter a configured tree builds the modules for (its python/interpreter), or None."""
    try:
        with open(os.path.join(tree, "python", "interpreter")) as f:
            return f.read().strip()
    except OSError:
        return None


def same_interpreter(path):
    """Whether `path` is the executable that runs this (a venv's python counts as its base's)."""
    return path is not None and os.path.realpath(path) == os.path.realpath(sys.executable)


class CMakeBuild(build_ext):
    def run(self):
        tree = os.environ.get("MOX_BUILD_DIR") or os.path.join(SOURCE, "build")
        if not same_interpreter(built_interpreter(tree)):
            tree = os.path.abspath(os.path.join(self.build_temp, "cmake"))
            configure = ["cmake", "-S", SOURCE, "-B", tree, "-DCMAKE_BUILD_TYPE=Release", "-DMOX_TESTS=OFF",
                         "-DMOX_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"]
            try:
                import pybind11
                configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
            except ImportError:
                pass
            subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(os.cpu_count() or 1, 2))
        subprocess.run(["cmake", "--build", tree, "-j", jobs, "--target", *TARGETS.values()], check=True)
        for extension in self.extensions:
            name = extension.name.split(".")[-1]
            built = glob.glob(os.path.join(tree, "python", "moxrqa", name + ".*.so")) + \
                glob.glob(os.path.join(tree, "python", "moxrqa", name + ".so"))
            if len(built) != 1:
                raise RuntimeError(f"the build made no single {name} module in {tree}/python/moxrqa: {built}")
            target = self.get_ext_fullpath(extension.name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(built[0], target)


# setuptools' own build folder goes inside the CMake tree's folder, not beside it.
setup(ext_modules=[Extension(name, sources=[]) for name in TARGETS], cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": os.path.join("build", "setuptools")}})
