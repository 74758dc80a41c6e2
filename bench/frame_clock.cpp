// SPDX-License-Identifier: MIT
// frame_clock: an LD_PRELOAD library that times a GLFW program's frames
// from inside it, for process_bench.
//
// At the return of every glfwSwapBuffers it notes the time
// (CLOCK_MONOTONIC), the CPU time of the thread that swaps (the one that
// makes every GL call), the process's minor page faults so far (getrusage,
// every thread) and its brk calls so far (a perf counter on the brk
// tracepoint, inherited by every thread made later; -1 where the kernel
// does not allow one).  After GYREL_BENCH_FRAMES swaps it writes to the
// file GYREL_BENCH_OUT
//
//   peak_kib KIB
//   swap NS THREAD_CPU_NS MINFLT BRK     (one line per swap, in order)
//
// and ends the process at once (_exit): the benchmark wants the frames,
// not the shutdown.  It allocates nothing (fixed arrays, the stack and raw
// system calls), so that it does not change the heap it measures.
//
// With GYREL_BENCH_NO_MALLOPT set, mallopt is answered with success and
// not passed on: the program runs as it would without its own allocator
// set-up, the same binary otherwise.
#include <GLFW/glfw3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <initializer_list>
#include <linux/perf_event.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct stamp {
    std::int64_t ns;
    std::int64_t thread_cpu_ns;
    long minflt;
    long long brk_calls;
};

constexpr int most_frames = 4096;
stamp stamps[most_frames];
int n_stamps;
int frames_wanted;
const char* out_path;
bool ignore_mallopt;
int brk_counter = -1;

// The brk tracepoint's id, from whichever tracing directory is mounted;
// -1 if none can be read.
long brk_tracepoint_id()
{
    for (const char* path : {"/sys/kernel/tracing/events/syscalls/sys_enter_brk/id",
                             "/sys/kernel/debug/tracing/events/syscalls/sys_enter_brk/id"}) {
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char text[32] = {};
        ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        if (n > 0)
            return std::strtol(text, nullptr, 10);
    }
    return -1;
}

__attribute__((constructor)) void start()
{
    out_path = std::getenv("GYREL_BENCH_OUT");
    const char* frames = std::getenv("GYREL_BENCH_FRAMES");
    frames_wanted = frames ? std::atoi(frames) : 0;
    if (frames_wanted >= most_frames)
        frames_wanted = most_frames - 1;
    ignore_mallopt = std::getenv("GYREL_BENCH_NO_MALLOPT") != nullptr;
    long id = brk_tracepoint_id();
    if (id < 0)
        return;
    perf_event_attr attr{};
    attr.type = PERF_TYPE_TRACEPOINT;
    attr.size = sizeof attr;
    attr.config = std::uint64_t(id);
    attr.inherit = 1;
    brk_counter = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
}

long long brk_calls()
{
    std::uint64_t count = 0;
    if (brk_counter < 0 || read(brk_counter, &count, sizeof count) != sizeof count)
        return -1;
    return (long long)count;
}

long peak_kib()
{
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[4096] = {};
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    const char* at = n > 0 ? std::strstr(text, "VmHWM:") : nullptr;
    return at ? std::strtol(at + 6, nullptr, 10) : -1;
}

void write_stamps()
{
    int fd = out_path ? open(out_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    if (fd < 0)
        return;
    char line[96];
    int n = std::snprintf(line, sizeof line, "peak_kib %ld\n", peak_kib());
    bool ok = write(fd, line, std::size_t(n)) == n;
    for (int i = 0; ok && i < n_stamps; ++i) {
        n = std::snprintf(line, sizeof line, "swap %lld %lld %ld %lld\n", (long long)stamps[i].ns,
                          (long long)stamps[i].thread_cpu_ns, stamps[i].minflt, stamps[i].brk_calls);
        ok = write(fd, line, std::size_t(n)) == n;
    }
    close(fd);
}

}  // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window)
{
    using swap_fn = void (*)(GLFWwindow*);
    static auto real_swap = reinterpret_cast<swap_fn>(dlsym(RTLD_NEXT, "glfwSwapBuffers"));
    real_swap(window);
    if (frames_wanted <= 0)
        return;
    timespec now{}, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    stamps[n_stamps++] = {std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec,
                          std::int64_t(cpu.tv_sec) * 1000000000 + cpu.tv_nsec, usage.ru_minflt, brk_calls()};
    if (n_stamps > frames_wanted) {
        write_stamps();
        _exit(0);
    }
}

extern "C" int mallopt(int param, int value)
{
    using mallopt_fn = int (*)(int, int);
    static auto real_mallopt = reinterpret_cast<mallopt_fn>(dlsym(RTLD_NEXT, "mallopt"));
    return ignore_mallopt ? 1 : real_mallopt(param, value);
}
