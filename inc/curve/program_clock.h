// SPDX-License-Identifier: MIT
// The program's clock: the seconds that the compute pass and the
// clock-driven shape read.
//
// A run that is watched in its own window reads GLFW's clock afresh at
// every read (glfwGetTime: seconds since GLFW was initialised), as the
// animation always has.  A surface that GLFW does not make (a window
// another program made, a wallpaper), whose run has no GLFW to ask, reads
// the monotonic clock instead, in seconds since that surface opened
// (start_monotonic_program_time).  A snapshot, a recording or a benchmark
// instead stands the clock at the moment of each frame it keeps
// (fix_program_time): every read returns exactly that value, so that its
// frames are the same in every run and on every machine, however long a
// frame takes.  The one value is the program's only state outside main:
// it is read from deep in the compute pass and the parameter update, whose
// callers cannot hand it down without changing their contracts.
#pragma once

// Seconds: GLFW's clock, the monotonic clock's since its start, or the
// moment last fixed.
double program_time();

// From now on every read returns seconds, until it is fixed again.
void fix_program_time(double seconds);

// From now on every read returns the monotonic seconds since this call.
void start_monotonic_program_time();
