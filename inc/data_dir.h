// SPDX-License-Identifier: MIT
// Where the program finds its shaders.
//
// The shaders are opened by the relative paths shaders/..., so the program
// runs in the directory that holds shaders/.  The plain build reads them
// under the working directory it was started in.  An installed build knows
// its data directory by a path relative to the directory of its own
// executable (P/bin/gyrel finds P/share/gyrel), so that the installed tree
// works under any prefix and when moved as a whole; the build tree's
// gyrel-launch knows the source tree's by its absolute path.  Either
// changes there once the data file is open.
#pragma once

// Changes to the data directory, when the build has one; returns a
// descriptor of the directory the program was started in, where files the
// user asks for are saved: AT_FDCWD when the working directory stays that
// one, -1 when it cannot be had (saving there then fails with its own
// message).  Ends the process with one line when the data directory cannot
// be entered.
int enter_data_directory();
