// SPDX-License-Identifier: MIT
// The one owner of the process's signal dispositions, and of what must be
// undone when a signal or a failure ends the run.
//
// The signals here are those whose default action ends the process and
// that come from outside it: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM,
// SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT
// and the real-time signals.  The faults a program makes itself (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) keep their default
// action and its core dump, and the sanitizers' reports; SIGPIPE and
// SIGXFSZ are ignored while the program writes (a write then fails with
// EPIPE or EFBIG and is told like a full disk).
//
// note_signals_at_start, first thing in main, records which of them were
// ignored when the program started (nohup ignores SIGHUP): those stay
// ignored for the whole run, whatever asks.  Nothing else changes until a
// writer or a child first registers what it must undo: then one handler is
// installed on each signal not ignored at start, and stays for the rest of
// the run.  On a signal it kills and reaps every registered child (ffmpeg),
// removes every registered named temporary, puts back the default action
// and raises the signal again, so that the process ends by that signal, as
// its parent expects.  fail() runs the same clean-ups before it exits, so
// that nothing is left whatever ends the run.
//
// What is registered lives in a fixed table of slots, claimed and released
// with atomic operations: the handler may read it at any moment, on any
// thread, and writers on any thread may register.  The program's own
// threads (the writers of pictures and of ffmpeg's frames) keep the
// ending signals blocked, so that the handler runs on the thread that
// draws; a writer that makes a named temporary says so around it
// (begin_making_temporary), and the clean-ups wait for it.
//
// A mode that a host ends with SIGTERM (a screensaver, a wallpaper) asks
// for stop_on_signal: that signal then ends the run normally instead; it
// sets stop_requested and makes stop_wake_fd readable, which an event loop
// polls beside its display's connection.
#pragma once

#include <csignal>
#include <sys/types.h>

// Called once, before anything changes a disposition.
void note_signals_at_start();

// The signals the program ignores on purpose, through here so that one
// place knows every disposition: SIGPIPE (a reader that goes away makes a
// write fail), SIGXFSZ (a file-size limit makes a write fail), SIGTTIN (a
// read of the terminal from the background fails instead of stopping the
// process).
void ignore_signal(int signal_number);

// A named temporary to remove, dir_fd and name as for unlinkat.  Register
// it before the file is made, so that no moment exists when the file is
// there and unknown to the handler; release it once the name is gone or
// placed.  name is copied (at most 255 bytes).  Returns the slot, or -1
// when the table is full (the file is then left to the caller alone).
int hold_temporary(int dir_fd, const char* name);

// Changes the name a slot holds (a writer trying the next free name).
void rename_hold(int slot, const char* name);

// Around making a named temporary and registering it, on a thread with
// the ending signals blocked: the clean-ups, which may run on another
// thread meanwhile, wait until it is registered, so that none finds the
// file made and unknown.  begin_making_temporary is false once the
// clean-ups have begun (the run is ending): nothing is made then, and
// end_making_temporary is not called.
bool begin_making_temporary();
void end_making_temporary();

// A child to kill and reap.  Register it with the ending signals blocked
// (block_ending_signals) around the spawn, and release it once the child
// has ended but before it is reaped, so that its process id can never
// name another process when the handler acts.  Returns the slot, or -1.
int hold_child(pid_t pid);

// The slot is free again; -1 is allowed and does nothing.
void release_hold(int slot);

// Blocks every ending signal on the calling thread, *before gets the mask
// to restore; unblock_ending_signals restores it.
void block_ending_signals(sigset_t* before);
void unblock_ending_signals(const sigset_t* before);

// Kills and reaps every registered child, then removes every registered
// temporary.  Async-signal-safe; fail() calls it before exit(1).
void run_ending_cleanups();

// From now on signal_number (SIGTERM, SIGINT) ends the run normally: the
// event loop sees stop_requested.  A signal ignored at start stays ignored.
void stop_on_signal(int signal_number);
bool stop_requested();
// Readable once a stop has been requested; -1 before any stop_on_signal.
int stop_wake_fd();
