// SPDX-License-Identifier: MIT
#include "program_clock.h"

#include <GLFW/glfw3.h>

#include <ctime>

namespace {

enum class clock_source { glfw, monotonic, fixed };

// glfwGetTime serves until a function below picks another source; the last call wins.
clock_source source = clock_source::glfw;
double fixed_seconds = 0;
timespec monotonic_start{};

double monotonic_seconds_since_start()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 1.9 s to 3.1 s gives 2 - 0.8 = 1.2 s.
    return double(now.tv_sec - monotonic_start.tv_sec) + double(now.tv_nsec - monotonic_start.tv_nsec) * 1e-9;
}

}  // namespace

double program_time()
{
    switch (source) {
    case clock_source::fixed: return fixed_seconds;
    case clock_source::monotonic: return monotonic_seconds_since_start();
    case clock_source::glfw: break;
    }
    return glfwGetTime();
}

void fix_program_time(double seconds)
{
    source = clock_source::fixed;
    fixed_seconds = seconds;
}

void start_monotonic_program_time()
{
    // program_time counts from this call, and a repeated call starts again from zero.
    clock_gettime(CLOCK_MONOTONIC, &monotonic_start);
    source = clock_source::monotonic;
}
