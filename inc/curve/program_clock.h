// SPDX-License-Identifier: MIT
// The program's clock: the seconds that the compute pass and the
// clock-driven shape read.
//
// A run that is watched reads GLFW's clock afresh at every read
// (glfwGetTime: seconds since GLFW was initialised), as the animation
// always has.  A snapshot or a recording instead stands the clock at the
// moment of each frame it keeps (fix_program_time): every read returns
// exactly that value, so that its frames are the same in every run and on
// every machine, however long a frame takes.  The one value is the
// program's only state outside main: it is read from deep in the compute
// pass and the parameter update, whose callers cannot hand it down without
// changing their contracts.
#pragma once

// Seconds: GLFW's clock, or the moment last fixed.
double program_time();

// From now on every read returns seconds, until it is fixed again.
void fix_program_time(double seconds);
