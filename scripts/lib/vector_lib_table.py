#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The math library's table in docs/performance.md, from a run of
build/bench/vector_lib_bench with --benchmark_format=json and repetitions.

  scripts/lib/vector_lib_table.py RESULT.json

Prints the table between the lines that name it (bench/tables.h): ns per
call of each function and its libm counterpart, the median of the
repetitions (items processed are calls), in both loops, and libm's time
over ours.  A result that cannot be read, or lacks a function, ends the
script with one line and status 1."""

import json
import sys

# (ours, libm's, as the table names the pair)
PAIRS = [
    ("sinv", "sinf", "`sinv` / `sinf`"),
    ("cosv", "cosf", "`cosv` / `cosf`"),
    ("tanv", "tanf", "`tanv` / `tanf`"),
    ("rsqrtv", "inv_sqrtf", "`rsqrtv` / `1.0f / sqrtf`"),
    ("arctanv", "atanf", "`arctanv` / `atanf`"),
    ("arcsinv", "asinf", "`arcsinv` / `asinf`"),
    ("arccosv", "acosf", "`arccosv` / `acosf`"),
]


def fail(message):
    sys.stderr.write("vector_lib_table: %s\n" % message)
    sys.exit(1)


def main(argv):
    if len(argv) != 2:
        fail("usage: vector_lib_table.py RESULT.json")
    try:
        with open(argv[1], encoding="utf-8") as f:
            result = json.load(f)
    except (OSError, ValueError) as e:
        fail("cannot read %s: %s" % (argv[1], e))
    ns = {}
    for b in result.get("benchmarks", []):
        # The median of the repetitions, or the one run there was.
        if b.get("aggregate_name", "median") != "median" or "items_per_second" not in b:
            continue
        ns[b.get("run_name", b["name"])] = 1e9 / b["items_per_second"]
    rows = []
    for ours, theirs, label in PAIRS:
        cells = [label]
        for loop in ("sum", "map"):
            a, b = "%s_%s" % (loop, ours), "%s_%s" % (loop, theirs)
            if a not in ns or b not in ns:
                fail("%s holds no figure for %s or %s" % (argv[1], a, b))
            cells += ["%.2f" % ns[a], "%.2f" % ns[b], "%.2f×" % (ns[b] / ns[a])]
        rows.append("| " + " | ".join(cells) + " |")
    print("<!-- table vector-lib -->")
    print("| function | sum: ours | sum: libm | ratio | map: ours | map: libm | ratio |")
    print("|---|---|---|---|---|---|---|")
    print("\n".join(rows))
    print("<!-- end table -->")


if __name__ == "__main__":
    main(sys.argv)
