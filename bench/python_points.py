#!/usr/bin/env python3
"""The memory recurrence_matrix() and recurrence_points() of the Python package moxrqa take
beyond their output, per recurrence point, at their peak.

    /usr/bin/python3 bench/python_points.py BUILD [OTHER_BUILD ...] [--n N] [--rr RATE]

Each call runs in a fresh process on N embedded vectors (default 20,000) of the logistic map
(r = 3.9, m 2, t 1), against itself and against the map's values reversed (a cross plot), at
the threshold that gives the rate RATE (default 0.05), on 1 and on 2 threads, with the package
of BUILD/python (and of each OTHER_BUILD, side by side: another version to compare with).  The
process reads its resident memory before the call, resets its peak (/proc/self/clear_refs)
and reads the peak after it; the figure is (peak - before - bytes of the arrays returned) /
points.  The thresholds are found once, with the first build.
"""

import argparse
import importlib.util
import json
import os
import subprocess
import sys
import tempfile

# Run in a fresh process: argv[1] the function, argv[2] the data file, then e and threads.
CHILD = r"""
import json, sys
import numpy as np
import moxrqa

def status(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024

what, data, e, threads = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
x = np.load(data)
if what.startswith("matrix"):
    import scipy.sparse
y = x[::-1].copy() if what.endswith("cross") else None
before = status("VmRSS")
try:
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
except OSError:
    pass  # the peak then holds the imports too, which are smaller than any call measured here
if what.startswith("matrix"):
    out = moxrqa.recurrence_matrix(x, y, m=2, t=1, e=e, threads=threads)
    points, arrays = out.nnz, [out.data, out.indices, out.indptr]
else:
    out = moxrqa.recurrence_points(x, y, m=2, t=1, e=e, threads=threads)
    arrays = [a for a in out if a is not None]
    points = len(arrays[0])
peak = status("VmHWM")
output = sum(a.nbytes for a in arrays)
print(json.dumps({"points": points, "output": output, "beyond": peak - before - output,
                  "format": getattr(out, "format", "arrays")}))
"""


def logistic(count, r=3.9, start=0.4):
    import numpy as np
    values = np.empty(count)
    v = start
    for k in range(count):
        v = r * v * (1 - v)
        values[k] = v
    return values.astype(np.float32)


def measure(build, what, data, e, threads):
    environment = dict(os.environ, PYTHONPATH=os.path.join(os.path.abspath(build), "python"))
    run = subprocess.run([sys.executable, "-c", CHILD, what, data, repr(e), str(threads)], env=environment,
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{what} with {build} failed:\n{run.stderr}")
    return json.loads(run.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("builds", nargs="+")
    parser.add_argument("--n", type=int, default=20000)
    parser.add_argument("--rr", type=float, default=0.05)
    args = parser.parse_args()
    import numpy as np
    sys.path.insert(0, os.path.join(os.path.abspath(args.builds[0]), "python"))
    import moxrqa
    x = logistic(args.n + 1)
    e = {"": moxrqa.rqa(x, m=2, t=1, rr=args.rr).e, " cross": moxrqa.rqa(x, x[::-1].copy(), m=2, t=1, rr=args.rr).e}
    with tempfile.TemporaryDirectory() as work:
        data = os.path.join(work, "x.npy")
        np.save(data, x)
        print(f"# N = {args.n} vectors of the logistic map, m 2, t 1, RR {args.rr}: e {str(np.float32(e['']))}, "
              f"cross e {str(np.float32(e[' cross']))}; bytes per point beyond the output at the peak")
        widths = [max(16, len(b) + 2) for b in args.builds]
        print(f"{'call':<22}{'threads':>8}{'points':>12}{'output B/pt':>13}" +
              "".join(f"{b:>{width}}" for b, width in zip(args.builds, widths)))
        calls = ("matrix", "matrix cross", "points", "points cross")
        if importlib.util.find_spec("scipy") is None:
            print("# scipy is not installed: recurrence_matrix() is left out")
            calls = calls[2:]
        for what in calls:
            for threads in (1, 2):
                found = [measure(build, what, data, e[what[what.find(" "):] if " " in what else ""], threads)
                         for build in args.builds]
                points = found[0]["points"]
                if any(f["points"] != points for f in found):
                    sys.exit(f"{what}: the builds give different numbers of points")
                print(f"{what:<22}{threads:>8}{points:>12}{found[0]['output'] / points:>13.2f}" +
                      "".join(f"{f['beyond'] / points:>{width}.2f}" for f, width in zip(found, widths)))


if __name__ == "__main__":
    main()
