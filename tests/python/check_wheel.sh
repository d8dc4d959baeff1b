#!/bin/sh
# Builds the wheel of moxrqa offline (python -m build --no-isolation, reusing BUILD_DIR),
# installs it into a fresh virtual environment that sees the system's packages, and runs the
# package's tests there, against the installed package alone.
#
#   usage: check_wheel.sh SOURCE_DIR BUILD_DIR PYTHON
# Exit status 0 when all holds, 1 otherwise, 77 when python3-venv or python3-build is missing.
set -u
source=$1
build=$(cd "$2" && pwd)
python=$3

"$python" -c "import venv, ensurepip, build" 2>/dev/null ||
    { echo "python3-venv or python3-build is missing: run scripts/install-deps.sh as root"; exit 77; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# A copy of what the wheel is made from: the build writes its metadata beside the sources.
mkdir -p "$work/src/python"
cp "$source/pyproject.toml" "$source/setup.py" "$source/LICENSE" "$source/README.md" "$work/src/" &&
    cp -r "$source/python/moxrqa" "$source/python/build_backend" "$work/src/python/" || exit 1
(cd "$work/src" && MOX_BUILD_DIR=$build "$python" -m build --no-isolation --wheel --outdir "$work/dist" . \
    > "$work/build.log" 2>&1) || { cat "$work/build.log"; exit 1; }
wheel=$(ls "$work"/dist/mox_rqa-*.whl) || exit 1

"$python" -m venv --system-site-packages "$work/venv" &&
    "$work/venv/bin/pip" install -q --no-index --no-deps "$wheel" || exit 1
cd "$work" || exit 1
env -u PYTHONPATH "$work/venv/bin/python" - <<'CHECK' || exit 1
import importlib.metadata as metadata
import sys
import moxrqa, moxrqa.x86_64i
assert moxrqa.__file__.startswith(sys.prefix), moxrqa.__file__
info = metadata.metadata("mox-rqa")
assert info["Version"] == moxrqa.__version__, info["Version"]
assert info["License"] == "GPL-3.0-or-later", info["License"]
files = [str(f) for f in metadata.files("mox-rqa")]
for name in ("moxrqa/py.typed", "moxrqa/__init__.pyi", "moxrqa/x86_64i.pyi"):
    assert name in files, name
assert any("LICENSE" in f for f in files), "no LICENSE in the wheel"
CHECK
env -u PYTHONPATH PYTHONDONTWRITEBYTECODE=1 "$work/venv/bin/python" -m pytest -q -p no:cacheprovider \
    "$source/tests/python"
