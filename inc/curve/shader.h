// SPDX-License-Identifier: MIT
// Building linked GL programs from shader files.
//
// Every function either succeeds or ends the process with exit status 1:
// a file that cannot be opened or a buffer that cannot be had writes a
// fixed line to standard error, then "gyrel: FILE: REASON"; a failed
// compilation or link writes the driver's info log (at most 1023
// characters) and a newline to standard output, nothing else there, and
// one line on standard error naming the file as it was opened and the
// line of the first error the log gives ("gyrel: FILE:LINE: MESSAGE"), or
// for a link the files linked.  A returned name is always compiled or
// linked.  print_errors is public and takes the status to query, by
// design: both builders share it; called by itself, it knows no file and
// writes the log alone.
#pragma once

#include <glad/gl.h>

// Compiles the whole file (up to its first zero byte) as one stage of the
// given type (GL_VERTEX_SHADER, ...); returns the shader's name.
GLuint create_shader(const char* file, GLenum type);

// Links the n shaders into a program, then deletes the shaders (they stay
// attached, and go with the program).
GLuint create_program(const GLuint* shaders, unsigned n);

// info: GL_COMPILE_STATUS (ID a shader) or GL_LINK_STATUS (ID a program).
// Returns when the status is good; any other info value does nothing.
void print_errors(GLuint ID, GLenum info);
