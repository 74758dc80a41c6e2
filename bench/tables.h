// SPDX-License-Identifier: MIT
// The tables docs/performance.md shows, as the benchmarks print them: each
// between two lines that name it, HTML comments that a Markdown reader
// does not show.  scripts/bench puts each in place of the docs' table of
// the same name (scripts/lib/bench_tables.py), so that the docs show what
// the last run on this machine measured.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// The blank lines inside the markers keep the table a block of its own.
inline void begin_table(const char* name)
{
    std::printf("\n<!-- table %s -->\n\n", name);
}

inline void end_table()
{
    std::printf("\n<!-- end table -->\n");
    std::fflush(stdout);
}

// A comparison of runs side by side: a row for each kind, its ms in each
// run and their median, and a last row with ratio, the one kind's median
// over the other's, as ratio_label says.
struct runs_row {
    std::string label;
    std::vector<double> ms;
};

inline void runs_table(const char* name, const std::vector<runs_row>& rows, const char* ratio_label, double ratio)
{
    auto median_of = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::size_t n = v.size();
        return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    std::size_t runs = rows.empty() ? 0 : rows[0].ms.size();
    begin_table(name);
    std::printf("|");
    for (std::size_t i = 0; i < runs; ++i)
        std::printf(" | run %zu", i + 1);
    std::printf(" | median |\n|---");
    for (std::size_t i = 0; i <= runs; ++i)
        std::printf("|---");
    std::printf("|\n");
    for (const runs_row& row : rows) {
        std::printf("| %s", row.label.c_str());
        for (double v : row.ms)
            std::printf(" | %.3f", v);
        std::printf(" | %.3f |\n", median_of(row.ms));
    }
    std::printf("| **%s**", ratio_label);
    for (std::size_t i = 0; i < runs; ++i)
        std::printf(" |");
    std::printf(" | **%.3f** |\n", ratio);
    end_table();
}
