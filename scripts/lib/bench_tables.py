#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Puts the tables a benchmark run printed in place of the docs' tables of
the same names.

  scripts/lib/bench_tables.py DOC OUTPUT...

A table is the lines between `<!-- table NAME -->` and `<!-- end table -->`
(bench/tables.h prints them so), in the outputs as in DOC.  A table the
outputs hold replaces DOC's of that name, the last one printed where there
are several; DOC's tables that no output holds stay as they were, and are
named on standard error, as are printed tables DOC has no place for.  DOC
is replaced whole once written (a temporary beside it, renamed), so that
an interrupted run leaves it as it was.  A file that cannot be read, or a
table that is not closed, ends the script with one line and status 1."""

import os
import re
import sys
import tempfile

BEGIN = re.compile(r"^<!-- table ([A-Za-z0-9_.-]+) -->$")
END = "<!-- end table -->"


def fail(message):
    sys.stderr.write("bench_tables: %s\n" % message)
    sys.exit(1)


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except (OSError, UnicodeDecodeError) as e:
        fail("cannot read %s: %s" % (path, e))


def tables_in(lines, path):
    """The tables in lines, by name: the lines between their markers."""
    tables = {}
    name, body = None, []
    for number, line in enumerate(lines, 1):
        found = BEGIN.match(line.strip())
        if name is None:
            if found:
                name, body = found.group(1), []
        elif line.strip() == END:
            tables[name] = body
            name = None
        elif found:
            fail("%s:%d: table %s opens before table %s is closed" % (path, number, found.group(1), name))
        else:
            body.append(line)
    if name is not None:
        fail("%s: table %s is not closed" % (path, name))
    return tables


def main(argv):
    if len(argv) < 3:
        fail("usage: bench_tables.py DOC OUTPUT...")
    doc = argv[1]
    printed = {}
    for path in argv[2:]:
        printed.update(tables_in(read_lines(path), path))
    lines = read_lines(doc)
    in_doc = tables_in(lines, doc)

    out, skipping = [], False
    for line in lines:
        found = BEGIN.match(line.strip())
        if skipping:
            if line.strip() == END:
                out.append(line)
                skipping = False
            continue
        out.append(line)
        if found and found.group(1) in printed:
            out.extend(printed[found.group(1)])
            skipping = True

    for name in sorted(set(in_doc) - set(printed)):
        sys.stderr.write("bench_tables: %s: table %s was not measured; it stays as it was\n" % (doc, name))
    for name in sorted(set(printed) - set(in_doc)):
        sys.stderr.write("bench_tables: %s has no place for table %s\n" % (doc, name))

    directory = os.path.dirname(os.path.abspath(doc))
    fd, temporary = tempfile.mkstemp(dir=directory, prefix="." + os.path.basename(doc) + ".")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write("\n".join(out) + "\n")
        os.chmod(temporary, os.stat(doc).st_mode & 0o777)
        os.replace(temporary, doc)
    except OSError as e:
        os.unlink(temporary)
        fail("cannot write %s: %s" % (doc, e))


if __name__ == "__main__":
    main(sys.argv)
