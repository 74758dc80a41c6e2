// SPDX-License-Identifier: MIT
#include "signals.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The ending signals of fixed number; the real-time ones follow at run
// time (SIGRTMIN is a function in glibc, which keeps the first few).
constexpr int fixed_ending_signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGALRM, SIGUSR1,  SIGUSR2,
                                        SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
// Above every signal number Linux has (SIGRTMAX is 64).
constexpr int signal_limit = 65;

template <class Fn>
void for_each_ending_signal(Fn fn)
{
    for (int s : fixed_ending_signals)
        fn(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX && s < signal_limit; ++s)
        fn(s);
}

bool noted = false;
bool ignored_at_start[signal_limit] = {};
// Installed by the first writer or child on any thread; one that comes
// meanwhile waits until it is done.
std::once_flag installed;

// Signals that end the run normally (stop_on_signal), and the stop seen.
volatile sig_atomic_t stops_run[signal_limit] = {};
volatile sig_atomic_t stop_seen = 0;
int wake_pipe[2] = {-1, -1};

// --- the clean-ups ---------------------------------------------------------

enum slot_state : int { free_slot, filling, live };
enum class hold_kind { temporary, child };

struct hold {
    std::atomic<int> state{free_slot};
    hold_kind kind = hold_kind::temporary;
    int dir_fd = -1;
    pid_t pid = -1;
    char name[256] = "";
};

// Writers at once: the S key's frame, a recording, a snapshot, the
// chunks of an image sequence, each with its temporary and at most one
// child.  A full table only loses the clean-up, never the file.
constexpr int most_holds = 32;
hold holds[most_holds];

// Temporaries being made and registered, on any thread; and whether the
// clean-ups have begun, after which none is made.
std::atomic<int> temporaries_being_made{0};
std::atomic<bool> cleaning_up{false};

// A free slot, claimed for filling; -1 when none is free.
int claim_slot()
{
    for (int i = 0; i < most_holds; ++i) {
        int expected = free_slot;
        if (holds[i].state.compare_exchange_strong(expected, filling))
            return i;
    }
    return -1;
}

void copy_name(hold* h, const char* name)
{
    std::size_t n = std::strlen(name);
    if (n >= sizeof h->name)
        n = sizeof h->name - 1;
    std::memcpy(h->name, name, n);
    h->name[n] = '\0';
}

void on_ending_signal(int signal_number)
{
    int saved_errno = errno;
    if (signal_number < signal_limit && stops_run[signal_number]) {
        stop_seen = 1;
        char byte = 0;
        if (wake_pipe[1] >= 0 && write(wake_pipe[1], &byte, 1) < 0) {
            // The pipe is full: a wake is already waiting.
        }
        errno = saved_errno;
        return;
    }
    run_ending_cleanups();
    // Raised again with the default action: delivered once this handler
    // returns, it ends the process by the signal, with a core dump where
    // that signal's default makes one.
    struct sigaction default_action{};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
    errno = saved_errno;
}

void install_handler()
{
    struct sigaction action{};
    action.sa_handler = on_ending_signal;
    action.sa_flags = SA_RESTART;
    // One clean-up at a time: a second signal waits for the first's.
    sigemptyset(&action.sa_mask);
    for_each_ending_signal([&](int s) { sigaddset(&action.sa_mask, s); });
    for_each_ending_signal([&](int s) {
        if (!ignored_at_start[s])
            sigaction(s, &action, nullptr);
    });
}

void install_handler_once()
{
    note_signals_at_start();
    std::call_once(installed, install_handler);
}

}  // namespace

void note_signals_at_start()
{
    if (noted)
        return;
    noted = true;
    for_each_ending_signal([](int s) {
        struct sigaction now{};
        if (sigaction(s, nullptr, &now) == 0)
            ignored_at_start[s] = now.sa_handler == SIG_IGN && !(now.sa_flags & SA_SIGINFO);
    });
}

void ignore_signal(int signal_number)
{
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(signal_number, &ignore, nullptr);
}

int hold_temporary(int dir_fd, const char* name)
{
    install_handler_once();
    int slot = claim_slot();
    if (slot < 0)
        return -1;
    hold& h = holds[slot];
    h.kind = hold_kind::temporary;
    h.dir_fd = dir_fd;
    copy_name(&h, name);
    h.state.store(live);
    return slot;
}

void rename_hold(int slot, const char* name)
{
    if (slot < 0 || slot >= most_holds)
        return;
    hold& h = holds[slot];
    h.state.store(filling);
    copy_name(&h, name);
    h.state.store(live);
}

int hold_child(pid_t pid)
{
    install_handler_once();
    int slot = claim_slot();
    if (slot < 0)
        return -1;
    hold& h = holds[slot];
    h.kind = hold_kind::child;
    h.pid = pid;
    h.state.store(live);
    return slot;
}

void release_hold(int slot)
{
    if (slot < 0 || slot >= most_holds)
        return;
    holds[slot].state.store(free_slot);
}

void block_ending_signals(sigset_t* before)
{
    sigset_t ending;
    sigemptyset(&ending);
    for_each_ending_signal([&](int s) { sigaddset(&ending, s); });
    pthread_sigmask(SIG_BLOCK, &ending, before);
}

void unblock_ending_signals(const sigset_t* before)
{
    pthread_sigmask(SIG_SETMASK, before, nullptr);
}

bool begin_making_temporary()
{
    // Before the file is made: a signal that comes on another thread
    // meanwhile is then this handler's, not the default's.
    install_handler_once();
    temporaries_being_made.fetch_add(1);
    if (!cleaning_up.load()) {
        return true;
    }
    temporaries_being_made.fetch_sub(1);
    return false;
}

void end_making_temporary()
{
    temporaries_being_made.fetch_sub(1);
}

void run_ending_cleanups()
{
    // A temporary another thread is making is registered before the
    // clean-ups read the table (a few system calls' time), and none is
    // made after.
    cleaning_up.store(true);
    while (temporaries_being_made.load() > 0) {
        timespec pause{0, 100000};
        nanosleep(&pause, nullptr);
    }
    // The children first: a child writing into a temporary (ffmpeg into a
    // recording's) is gone before its file is removed.
    for (hold& h : holds) {
        if (h.state.load() != live || h.kind != hold_kind::child)
            continue;
        kill(h.pid, SIGKILL);
        while (waitpid(h.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        h.state.store(free_slot);
    }
    for (hold& h : holds) {
        if (h.state.load() != live || h.kind != hold_kind::temporary)
            continue;
        unlinkat(h.dir_fd, h.name, 0);
        h.state.store(free_slot);
    }
}

void stop_on_signal(int signal_number)
{
    note_signals_at_start();
    if (signal_number <= 0 || signal_number >= signal_limit || ignored_at_start[signal_number])
        return;
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_pipe[0] = wake_pipe[1] = -1;
    stops_run[signal_number] = 1;
    install_handler_once();
}

bool stop_requested()
{
    return stop_seen != 0;
}

int stop_wake_fd()
{
    return wake_pipe[0];
}
