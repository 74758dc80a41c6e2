#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Where the program's time goes, by library: the table "profile" of
docs/performance.md.

  scripts/lib/profile_table.py GYREL FRAME_CLOCK

Runs the program GYREL in a window (on the display of the environment) for
its start-up and 100 frames, ended by the preload library FRAME_CLOCK
(bench/frame_clock.cpp), under `perf record -e cpu-clock -F 2000` (every
thread of the process; the CPU clock, which every machine has, where
hardware counters may be missing): once as users run it, once with its
allocator set-up dropped by FRAME_CLOCK (GYREL_BENCH_NO_MALLOPT).  Each
sample's self time is given to the library it fell in, and the libraries
to the groups the table shows.  Prints the table between the lines that
name it (bench/tables.h).  Where perf cannot sample, says so on standard
error and prints no table, with status 1."""

import os
import re
import subprocess
import sys
import tempfile

# (group label, test on the library's name as perf names it), in the
# table's order; the first that holds takes the library.
GROUPS = [
    ("`swrast_dri.so` (Mesa: GL state, validation, llvmpipe's draw and setup)",
     lambda d: d.startswith("swrast_dri") or d.startswith("libgallium")),
    ("the kernel (its system calls; without the set-up, the page faults of the heap handed back)",
     lambda d: d.startswith("[kernel")),
    ("libc (`malloc`/`free`, `memcmp`, `strcmp` called from the driver)", lambda d: d.startswith("libc.so")),
    ("llvmpipe's JIT-compiled shaders and rasteriser",
     lambda d: d in ("[unknown]", "[JIT]") or d.startswith("[JIT]") or d.startswith("perf-")),
    ("GL dispatch and GLX (`libglapi`, `libGLdispatch`, `libGLX_mesa`)",
     lambda d: d.startswith(("libglapi", "libGLdispatch", "libGLX", "libGL.so"))),
    ("**our own code** (`gyrel`)", lambda d: d == "gyrel"),
    ("the rest (the C++ library, libm, Xlib, the loader)", lambda d: True),
]

FRAMES = 100


def fail(message):
    sys.stderr.write("profile_table: %s\n" % message)
    sys.exit(1)


def profile(gyrel, frame_clock, without_setup, work):
    """Samples a run by library: {library: samples}."""
    data = os.path.join(work, "perf%s.data" % ("-without" if without_setup else ""))
    env = dict(os.environ, LD_PRELOAD=frame_clock, GYREL_BENCH_OUT=os.path.join(work, "stamps"),
               GYREL_BENCH_FRAMES=str(FRAMES))
    if without_setup:
        env["GYREL_BENCH_NO_MALLOPT"] = "1"
    # The program finds its shaders beside its build tree's data.
    record = subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", "2000", "-o", data, "--", gyrel],
                            env=env, cwd=os.path.dirname(os.path.dirname(gyrel)), capture_output=True, text=True)
    if record.returncode != 0 or not os.path.exists(data):
        fail("perf record failed: %s" % (record.stderr.strip() or "status %d" % record.returncode))
    report = subprocess.run(["perf", "report", "-i", data, "--stdio", "--sort", "dso", "--no-children", "-n", "-q"],
                            capture_output=True, text=True)
    if report.returncode != 0:
        fail("perf report failed: %s" % report.stderr.strip())
    samples = {}
    for line in report.stdout.splitlines():
        found = re.match(r"^\s*[\d.]+%\s+(\d+)\s+(.+?)\s*$", line)
        if found:
            samples[found.group(2)] = samples.get(found.group(2), 0) + int(found.group(1))
    if not samples:
        fail("perf report gave no samples")
    return samples


def grouped(samples):
    counts = [0] * len(GROUPS)
    for library, n in samples.items():
        for i, (_, holds) in enumerate(GROUPS):
            if holds(library):
                counts[i] += n
                break
    return counts


def main(argv):
    if len(argv) != 3:
        fail("usage: profile_table.py GYREL FRAME_CLOCK")
    gyrel, frame_clock = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    with tempfile.TemporaryDirectory() as work:
        runs = [grouped(profile(gyrel, frame_clock, without, work)) for without in (False, True)]
    totals = [sum(r) for r in runs]
    print("<!-- table profile -->")
    print()
    print("| where | with the set-up | without |")
    print("|---|---|---|")
    for i, (label, _) in enumerate(GROUPS):
        cells = ["%.1f %%" % (100.0 * r[i] / t) for r, t in zip(runs, totals)]
        if label.startswith("**"):
            cells = ["**%s**" % c for c in cells]
        print("| %s | %s |" % (label, " | ".join(cells)))
    print("| samples (at 2000 a second; start-up and %d frames) | %s |" % (FRAMES, " | ".join("{:,}".format(t) for t in totals)))
    print()
    print("<!-- end table -->")


if __name__ == "__main__":
    main(sys.argv)
