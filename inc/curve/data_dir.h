// SPDX-License-Identifier: MIT
// Where the program finds its shaders.
//
// The plain build reads shaders/... under the working directory it was
// started in.  An installed build knows its data directory by a path
// relative to the directory of its own executable (P/bin/gyrel finds
// P/share/gyrel), so that the installed tree works under any prefix and
// when moved as a whole; the build tree's gyrel-launch knows the source
// tree's by its absolute path.  The program never changes its working
// directory: what the user or the environment names by a relative path
// (a data file, a snapshot, XAUTHORITY, a core dump) keeps its meaning.
#pragma once

#include <string>

// Finds the data directory, when the build has one, and checks that it can
// be entered; ends the process with one line when it cannot.  Called once
// at start-up, before data_path.
void find_data_directory();

// The path under which the program opens relative, a path inside its data
// directory such as "shaders/vertex.glsl".
std::string data_path(const char* relative);
