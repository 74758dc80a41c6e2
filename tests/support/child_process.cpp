// SPDX-License-Identifier: MIT
#include "child_process.h"

#include "temp_files.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if !defined(GYREL_BINARY) || !defined(GYREL_SOURCE_DIR)
#error "GYREL_BINARY and GYREL_SOURCE_DIR must name the built program and the project root"
#endif

// Forks a child whose output goes to temporary files, then turns its end into a run_result. The
// pid and the two file paths travel in gyrel_process: start_gyrel fills them, and wait_gyrel or
// kill_gyrel reaps the child and hands its wait status to collect, which reads and deletes the
// files. gyrel_running only peeks, so it may be called any number of times before that. A run that
// neither of the two collects leaves its files in /tmp.
std::string gyrel_binary() { return GYREL_BINARY; }
std::string source_dir() { return GYREL_SOURCE_DIR; }

void sleep_seconds(double s)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

gyrel_process start_gyrel(const launch& l)
{
    gyrel_process p;
    // mkstemp writes the chosen name over the X's, so these must be writable arrays; they hold the
    // real paths afterwards.
    char out_tmpl[] = "/tmp/gyrel-out-XXXXXX";
    char err_tmpl[] = "/tmp/gyrel-err-XXXXXX";
    int out_fd = mkstemp(out_tmpl);
    int err_fd = mkstemp(err_tmpl);
    if (out_fd < 0 || err_fd < 0) {
        std::perror("mkstemp");
        std::abort();
    }
    p.out_path = out_tmpl;
    p.err_path = err_tmpl;

    std::vector<std::string> argv_s{l.binary};
    argv_s.insert(argv_s.end(), l.args.begin(), l.args.end());

    p.pid = fork();
    if (p.pid == 0) {
        dup2(l.stdout_fd >= 0 ? l.stdout_fd : out_fd, 1);
        dup2(err_fd, 2);
        dup2(l.stdin_fd >= 0 ? l.stdin_fd : open("/dev/null", O_RDONLY), 0);
        // Groups go first: once setuid has given up root, setgroups and setgid would be refused.
        if (l.uid != 0 && (setgroups(0, nullptr) != 0 || setgid(l.uid) != 0 || setuid(l.uid) != 0)) {
            std::fprintf(stderr, "child_process: cannot become uid %u: %s\n", l.uid, std::strerror(errno));
            // _exit skips the exit handlers and stdio buffers copied from the parent by fork.
            // Statuses 125, 126 and 127 tell a failed user change, chdir and exec apart.
            _exit(125);
        }
        // Entered as the new user, so that user's permissions decide; a relative binary path is
        // then resolved from here.
        if (chdir(l.cwd.c_str()) != 0) {
            std::fprintf(stderr, "child_process: cannot enter %s: %s\n", l.cwd.c_str(), std::strerror(errno));
            _exit(126);
        }
        // The program starts with the three standard streams alone, as from
        // a shell: none of this process's files or X connections.
        if (close_range(3, ~0u, 0) != 0)
            for (int fd = 3, n = int(sysconf(_SC_OPEN_MAX)); fd < n; ++fd)
                close(fd);
        for (const std::string& e : l.env) {
            // Splits at the first '=': "A=b=c" sets A to "b=c", and "A=" sets it to empty.
            std::size_t eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> argv;
        for (std::string& a : argv_s)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Said on the program's standard error, where the test looks.
        std::fprintf(stderr, "child_process: cannot run %s as uid %u: %s\n", argv[0], unsigned(getuid()),
                     std::strerror(errno));
        _exit(127);
    }
    close(out_fd);
    close(err_fd);
    return p;
}

static run_result collect(gyrel_process& p, int wstatus)
{
    run_result r;
    r.exited = WIFEXITED(wstatus);
    if (r.exited)
        r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) {
        r.signal = WTERMSIG(wstatus);
        r.core_dumped = WCOREDUMP(wstatus);
    }
    // Read before the unlinks below, which remove the names.
    r.out = read_file(p.out_path);
    r.err = read_file(p.err_path);
    unlink(p.out_path.c_str());
    unlink(p.err_path.c_str());
    // Marks the run as collected: gyrel_running now gives false and kill_gyrel returns at once, so
    // a pid the system may reuse is not signalled.
    p.pid = -1;
    return r;
}

// Whether pid is a child of this process that has not ended yet (running),
// or one that has ended and waits to be collected (ended).  WNOWAIT leaves
// an ended child to be collected by wait_gyrel.
static bool child_state(pid_t pid, bool* ended)
{
    siginfo_t info{};
    // With WNOHANG a child still running also gives 0, but si_pid stays 0, which tells the two
    // cases apart.
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    *ended = info.si_pid == pid;
    return true;
}

bool gyrel_running(const gyrel_process& p)
{
    bool ended = false;
    return p.pid > 0 && child_state(p.pid, &ended) && !ended;
}

run_result wait_gyrel(gyrel_process& p, double timeout_s)
{
    // A process already collected (or never started) has no pid: waitpid
    // and kill would take -1 for every child, and for every process there
    // is, and a test that waited twice would end them all.
    if (p.pid <= 0)
        return {};
    int wstatus = 0;
    if (wait_until([&] { return waitpid(p.pid, &wstatus, WNOHANG) == p.pid; }, timeout_s, 0.01))
        return collect(p, wstatus);
    // A hang is worth its stacks: gdb, where it is installed, reads them
    // before the process is killed.
    std::string stacks;
    std::string gdb = "gdb -p " + std::to_string(p.pid) + " -batch -ex 'thread apply all bt' 2>&1";
    if (access("/usr/bin/gdb", X_OK) == 0)
        if (std::FILE* f = popen(gdb.c_str(), "r")) {
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                stacks.append(buf, n);
            pclose(f);
        }
    kill(p.pid, SIGKILL);
    waitpid(p.pid, &wstatus, 0);
    run_result r = collect(p, wstatus);
    r.timed_out = true;
    r.stacks = stacks;
    return r;
}

int signal_gyrel(const gyrel_process& p, int sig)
{
    if (p.pid <= 0) {
        errno = ESRCH;
        return -1;
    }
    return kill(p.pid, sig);
}

run_result kill_gyrel(gyrel_process& p)
{
    if (p.pid <= 0)
        return {};
    kill(p.pid, SIGKILL);
    int wstatus = 0;
    waitpid(p.pid, &wstatus, 0);
    return collect(p, wstatus);
}
