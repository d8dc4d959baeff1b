#!/usr/bin/env python3
"""Runs the example commands of the README or of the manual page and compares their output.

    run_examples.py --bin DIR --source DIR [--python EXE --python-path DIR] [--print] DOCUMENT

A README example is a ```console block; a manual page example is an .EX/.EE block whose first
line begins with "$ ".  In such a block a line "$ command" is run with bash, and the lines up
to the next command are what it must print on standard output.  A command goes on on the
next line when it ends with a backslash, and on each following line that begins with "> ".
An expected line "..." stands for any number of lines.

The commands run one after the other in one fresh folder holding a copy of examples/, with
DIR (the built programs) first on the PATH, so `mox` is the program under test.  Each must
end with exit status 0.  Before comparing, the bold escapes are taken out of the output, tabs
are expanded to columns of 8 (as a terminal shows them), trailing blanks are dropped, and the
computation time line is compared without its numbers.

A command that starts with "python3" runs the interpreter EXE, with the Python module's
folder on PYTHONPATH; without --python such commands, and the pictures they make, are left
out.

Every picture the document shows from doc/ (![...](doc/NAME.png)) must have been made again
by its commands, as NAME.png in the folder, with exactly the same pixels.

--print writes what the commands print, in the document's form, instead of comparing.
Exit status: 0 when everything matches, 1 otherwise, 77 when a tool it needs is missing.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ESCAPES = re.compile(r"\x1b\[[0-9;]*m")
COMPUTATION_TIME = re.compile(r"^Computation time: .*sec$")


class Example:
    def __init__(self, line, command):
        self.line = line  # line of the document where the command stands
        self.command = command
        self.expected = []


def man_to_text(line):
    """The text that an .EX line of the manual page shows."""
    for escape, text in ((r"\(dq", '"'), (r"\(aq", "'"), (r"\-", "-"), (r"\&", ""),
                         (r"\fI", ""), (r"\fB", ""), (r"\fR", ""), (r"\fP", ""), (r"\e", "\\")):
        line = line.replace(escape, text)
    return line


def blocks(path):
    """Yields (first line number, lines) of every example block of the document."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    manual = path.endswith(".1")
    block, start = None, 0
    for number, line in enumerate(lines, 1):
        if block is None:
            if (not manual and line.strip() == "```console") or (manual and line.strip() == ".EX"):
                block, start = [], number + 1
        elif (not manual and line.strip() == "```") or (manual and line.strip() == ".EE"):
            if block and block[0].startswith("$ "):
                yield start, block
            block = None
        else:
            block.append(man_to_text(line) if manual else line)


def examples(path):
    result = []
    for start, block in blocks(path):
        continued = None  # the example whose command goes on
        for offset, line in enumerate(block):
            if continued is not None and (continued.command.endswith("\\") or line.startswith("> ")):
                continued.command += "\n" + (line[2:] if line.startswith("> ") else line)
            elif line.startswith("$ "):
                result.append(Example(start + offset, line[2:]))
                continued = result[-1]
            else:
                result[-1].expected.append(line)
                continued = None
    return result


def normalise(lines):
    out = []
    for line in lines:
        line = ESCAPES.sub("", line).expandtabs(8).rstrip()
        out.append("Computation time: ..." if COMPUTATION_TIME.match(line) else line)
    while out and out[-1] == "":
        out.pop()
    return out


def matches(expected, actual):
    """Whether actual fits expected, where an expected line "..." fits any run of lines."""
    # fits[k]: expected[:e] fits actual[:k], for the e reached so far
    fits = [True] + [False] * len(actual)
    for line in expected:
        if line == "...":
            for k in range(1, len(actual) + 1):
                fits[k] = fits[k] or fits[k - 1]
        else:
            fits = [False] + [fits[k] and actual[k] == line for k in range(len(actual))]
    return fits[len(actual)]


def pictures(path):
    with open(path, encoding="utf-8") as f:
        return re.findall(r"!\[[^\]]*\]\((doc/[^)]+\.png)\)", f.read())


def same_pixels(a, b):
    """Whether two pictures have the same size and pixels (ImageMagick's compare)."""
    run = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return run.returncode == 0 and run.stderr.strip() == "0"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--python")
    parser.add_argument("--python-path")
    parser.add_argument("--print", action="store_true")
    parser.add_argument("document")
    args = parser.parse_args()
    document = os.path.join(args.source, args.document)

    todo = examples(document)
    if not todo:
        print(f"{args.document}: no examples found")
        return 1
    left_out = [] if args.python else [e for e in todo if e.command.startswith("python3")]
    if left_out:
        print(f"{args.document}: {len(left_out)} Python commands left out: no Python module to run them")
        todo = [e for e in todo if e not in left_out]
    text = open(document, encoding="utf-8").read()
    for tool in ("gnuplot", "convert", "compare", "identify", "column"):
        if re.search(r"\b" + tool + r"\b", text) and shutil.which(tool) is None:
            print(f"{tool} is missing: run scripts/install-deps.sh as root")
            return 77

    env = dict(os.environ)
    env["PATH"] = os.path.abspath(args.bin) + os.pathsep + env.get("PATH", "")
    env["LC_ALL"] = "C"
    if args.python:  # python3 is the interpreter given, whatever else the PATH holds
        interpreter = tempfile.TemporaryDirectory(prefix="mox-python-")
        os.symlink(os.path.abspath(args.python), os.path.join(interpreter.name, "python3"))
        env["PATH"] = interpreter.name + os.pathsep + env["PATH"]
        env["PYTHONPATH"] = os.path.abspath(args.python_path)
    failures = 0
    with tempfile.TemporaryDirectory(prefix="mox-docs-") as work:
        shutil.copytree(os.path.join(args.source, "examples"), os.path.join(work, "examples"))
        for example in todo:
            run = subprocess.run(["bash", "-c", example.command], cwd=work, env=env,
                                 stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
            actual = run.stdout.decode("utf-8", "replace").split("\n")
            if args.print:
                print("$ " + example.command)
                print("\n".join(normalise(actual)))
                continue
            where = f"{args.document}:{example.line}: $ {example.command}"
            if run.returncode != 0:
                failures += 1
                print(f"{where}\n  exit status {run.returncode}\n  stderr: "
                      + run.stderr.decode("utf-8", "replace").replace("\r", "\n")[-2000:])
            if not matches(normalise(example.expected), normalise(actual)):
                failures += 1
                print(f"{where}\n  --- expected\n" + "\n".join(normalise(example.expected))
                      + "\n  --- printed\n" + "\n".join(normalise(actual)))
        if not args.print:
            for picture in pictures(document):
                if any(os.path.basename(picture) in e.command for e in left_out):
                    continue
                made = os.path.join(work, os.path.basename(picture))
                if not os.path.exists(made):
                    failures += 1
                    print(f"{args.document}: no example command makes {os.path.basename(picture)}")
                elif not same_pixels(made, os.path.join(args.source, picture)):
                    failures += 1
                    print(f"{args.document}: {picture} differs from what its commands make")
    if not args.print:
        print(f"{args.document}: {len(todo)} commands, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
