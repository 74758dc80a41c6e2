// SPDX-License-Identifier: MIT
// The one way the program puts a file of its own in place: snapshots, the
// S key's frames and recordings all leave through here, so that no reader
// ever finds half a file under the name.
//
// The bytes go to a file with no name yet: an O_TMPFILE in the target's
// directory where the file system offers one (nothing is left even when
// the process is killed), else a hidden temporary beside the name, made
// exclusively, which a failure, fail() and every signal that ends the
// process remove (signals.h).  Once whole, the file is synced and linked
// or renamed under its name: an old file there is replaced whole and keeps
// its owner, group and permissions (without set-id bits); a new one gets
// the umask's.  A target that is a FIFO or a device is written in place
// and never replaced, and a link is followed, as a shell's > follows it:
// what it names is written or replaced, and made when it does not exist
// yet.
//
// Functions that can fail return 0 or the errno that says why; the caller
// decides whether the run ends (a snapshot) or goes on (the S key).
#pragma once

#include <string>

struct file_target {
    std::string name;       // as the user gave it, for messages
    int dir_fd = -1;        // the directory it goes in, opened where the user stands
    std::string base;       // its name there (what a link names, for a link)
    bool in_place = false;  // a FIFO or a device: written where it is
    // While the file is being written:
    int fd = -1;            // where the bytes go
    bool anonymous = false;  // an O_TMPFILE, which has no name until placed
    std::string temporary;  // otherwise the hidden name beside base
    int hold = -1;          // its slot in the signals' clean-ups (signals.h)
};

// Reads the process's umask for the permissions of new files.  Reading it
// sets it for a moment: called at start-up, before any other thread runs.
void remember_umask();

// Checks that name can be written, before any window: what stands there (a
// directory, a socket, a file its owner may not write, a file in a sticky
// directory that may not be replaced), and that a file can be made beside
// it.  A relative name means what it means in the working directory of
// this moment.  0 or the errno that refuses it; t is set up either way.
int prepare_file_target(const char* name, file_target* t);

// A target for files made in the directory dir_fd (or AT_FDCWD) under names
// chosen later, as the S key does.
file_target directory_target(int dir_fd);

// Opens t->fd for the bytes.  0 or errno.
int begin_file(file_target* t);

// Syncs the bytes written to t->fd and puts the file under t->base, which
// may be replaced when may_replace, and otherwise must be free (EEXIST
// when it is not: the caller may try another name, t stays open).  Closes
// t->fd on success; 0 or errno.
int place_file(file_target* t, bool may_replace);

// Drops the file being written: nothing is left under its name or beside
// it.  Safe to call when nothing is open.
void abandon_file(file_target* t);
