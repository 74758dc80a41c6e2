// SPDX-License-Identifier: MIT
// scripts/lib/bench_tables.py, which scripts/bench runs to put the tables
// the benchmarks printed in docs/performance.md: each printed table takes
// the place of the docs' table of its name, the last printed one where
// there are several, and nothing else of the docs changes; a table not
// measured stays and is named; a table left open refuses the run and
// leaves the docs as they were.
#include "child_process.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string script = std::string(GYREL_SOURCE_DIR) + "/scripts/lib/bench_tables.py";

run_result splice(const std::string& doc, const std::vector<std::string>& outputs)
{
    launch l{.args = {script, doc}, .binary = "/usr/bin/python3"};
    l.args.insert(l.args.end(), outputs.begin(), outputs.end());
    gyrel_process p = start_gyrel(l);
    return wait_gyrel(p, 30);
}

const std::string doc_text = "# Figures\n"
                             "Prose before.\n"
                             "<!-- table frame -->\n"
                             "\n| old | 1 |\n\n"
                             "<!-- end table -->\n"
                             "Prose between, with `<!-- table` in a sentence.\n"
                             "<!-- table seek -->\n"
                             "| old seek |\n"
                             "<!-- end table -->\n"
                             "Prose after.\n";

TEST(bench_tables, printed_tables_take_their_places_and_nothing_else_changes)
{
    temp_dir dir;
    std::string doc = dir.file("performance.md", doc_text);
    std::string first = dir.file("first.txt", "noise before\n<!-- table frame -->\n| first | 2 |\n<!-- end table -->\n"
                                              "<!-- table elsewhere -->\n| no place |\n<!-- end table -->\n");
    std::string second = dir.file("second.txt", "<!-- table frame -->\n\n| second | 3 |\n\n<!-- end table -->\nnoise\n");
    run_result r = splice(doc, {first, second});
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_EQ(read_file(doc), "# Figures\n"
                              "Prose before.\n"
                              "<!-- table frame -->\n"
                              "\n| second | 3 |\n\n"
                              "<!-- end table -->\n"
                              "Prose between, with `<!-- table` in a sentence.\n"
                              "<!-- table seek -->\n"
                              "| old seek |\n"
                              "<!-- end table -->\n"
                              "Prose after.\n");
    EXPECT_EQ(r.err, "bench_tables: " + doc + ": table seek was not measured; it stays as it was\n"
                     "bench_tables: " + doc + " has no place for table elsewhere\n");
}

TEST(bench_tables, a_table_left_open_changes_nothing)
{
    temp_dir dir;
    std::string doc = dir.file("performance.md", doc_text);
    std::string output = dir.file("out.txt", "<!-- table frame -->\n| cut short |\n");
    run_result r = splice(doc, {output});
    EXPECT_TRUE(r.exited && r.status == 1);
    EXPECT_EQ(r.err, "bench_tables: " + output + ": table frame is not closed\n");
    EXPECT_EQ(read_file(doc), doc_text);
}

}  // namespace
