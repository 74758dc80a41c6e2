// SPDX-License-Identifier: MIT
// chunks_bench: what drawing a recording in parts side by side gains, and
// what seeking a data file costs.
//
//   build/bench/chunks_bench [SECONDS [ROUNDS [WxH]]]
//                       (default 10 s of recording, 3 rounds, 600x600)
//
// Needs no display: every run draws offscreen (--headless).  Reports:
//  - one recording (--record to an MP4 at 30 fps) made by one process
//    on C cores, against the same recording made as 4 chunks (--chunk
//    K/4) side by side, each on its own quarter of those cores, then
//    joined by ffmpeg's concat demuxer.  C is the cores this process may
//    run on, rounded down to a multiple of 4; each process is held to its
//    cores by its affinity (as taskset sets it, inherited by its ffmpeg)
//    and its renderer told to use as many threads (LP_NUM_THREADS).  The
//    two alternate, the whole first, so that both see the same machine.
//    Wall times from start to the last end, medians over ROUNDS, and
//    their ratio;
//  - one frame of a recording driven by a data file, the frame at 0
//    against the frame a million frames in: the seek reads three bytes
//    instead of drawing the frames before it, so both take as long.
#include "tables.h"
#include "timing.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A process started with its output to log, its affinity to cores
// first ... first + count - 1 and LP_NUM_THREADS=count; 0 on failure.
pid_t start(std::vector<std::string> args, const fs::path& cwd, int first_core, int cores, const fs::path& log)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s{"LP_NUM_THREADS=" + std::to_string(cores)};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("LP_NUM_THREADS=", 0) != 0)
            env_s.emplace_back(*e);
    std::vector<char*> env;
    for (std::string& e : env_s)
        env.push_back(e.data());
    env.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c = first_core; c < first_core + cores; ++c)
            CPU_SET(c, &set);
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (sched_setaffinity(0, sizeof set, &set) != 0 || fd < 0 || chdir(cwd.c_str()) != 0)
            _exit(127);
        dup2(fd, 1);
        dup2(fd, 2);
        execve(argv[0], argv.data(), env.data());
        _exit(127);
    }
    return pid > 0 ? pid : 0;
}

// Waits for every process; whether all ended with status 0.
bool all_succeed(const std::vector<pid_t>& pids)
{
    bool ok = true;
    for (pid_t pid : pids) {
        int status = 0;
        ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

[[noreturn]] void give_up(const std::string& what, const fs::path& dir)
{
    std::fprintf(stderr, "chunks_bench: %s failed; its output is in %s\n", what.c_str(), dir.c_str());
    std::exit(1);
}

// The CPUs this process may run on, in order.
std::vector<int> allowed_cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                cores.push_back(c);
    return cores;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string seconds = argc > 1 ? argv[1] : "10";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string size = argc > 3 ? argv[3] : "600x600";
    constexpr int parts = 4;
    std::vector<int> cores = allowed_cores();
    const int all = int(cores.size()) / parts * parts;
    if (all < parts || rounds < 1) {
        std::fprintf(stderr, "chunks_bench: needs %d cores at least and a round\n", parts);
        return 1;
    }
    // Consecutive CPU numbers are assumed for the affinity of each part.
    const int first = cores.front();
    char dir_template[] = "/tmp/gyrel-chunks-bench-XXXXXX";
    if (!mkdtemp(dir_template))
        return 1;
    const fs::path dir = dir_template;
    fs::create_directory_symlink(fs::path(GYREL_SOURCE_DIR) / "shaders", dir / "shaders");
    const std::string gyrel = GYREL_BINARY;
    const std::vector<std::string> recording = {"--headless", "--size", size, "--duration", seconds, "--rate", "30"};
    auto with = [&](std::vector<std::string> front, const std::vector<std::string>& back) {
        front.insert(front.end(), back.begin(), back.end());
        return front;
    };

    std::vector<double> whole_s, parts_s, join_s;
    for (int round = 0; round < rounds; ++round) {
        auto t0 = clock_type::now();
        if (!all_succeed({start(with({gyrel, "--record", "whole.mp4"}, recording), dir, first, all, dir / "whole.log")}))
            give_up("the whole recording", dir);
        whole_s.push_back(ms_since(t0) / 1000);

        t0 = clock_type::now();
        std::vector<pid_t> pids;
        for (int k = 1; k <= parts; ++k) {
            std::string part = std::to_string(k);
            pids.push_back(start(with({gyrel, "--chunk", part + "/" + std::to_string(parts), "--record",
                                       "part-" + part + ".mp4"}, recording),
                                 dir, first + (k - 1) * all / parts, all / parts, dir / ("part-" + part + ".log")));
        }
        if (!all_succeed(pids))
            give_up("a chunk", dir);
        double drawn = ms_since(t0) / 1000;
        {
            std::FILE* list = std::fopen((dir / "parts.txt").c_str(), "w");
            for (int k = 1; k <= parts; ++k)
                std::fprintf(list, "file 'part-%d.mp4'\n", k);
            std::fclose(list);
        }
        auto j0 = clock_type::now();
        if (!all_succeed({start({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "concat", "-i", "parts.txt",
                                 "-c", "copy", "joined.mp4"},
                                dir, first, all, dir / "join.log")}))
            give_up("the join", dir);
        join_s.push_back(ms_since(j0) / 1000);
        parts_s.push_back(drawn + join_s.back());
    }
    std::printf("chunks_bench: %s s at 30 fps, %s, to MP4; medians of %d rounds on %d cores\n", seconds.c_str(),
                size.c_str(), rounds, all);
    int width = 0, height = 0;
    std::sscanf(size.c_str(), "%dx%d", &width, &height);
    begin_table(("chunks-" + size).c_str());
    std::printf("| %d frames, %d × %d | s |\n|---|---|\n", int(std::atof(seconds.c_str()) * 30 + 0.5), width, height);
    std::printf("| one run on %d cores | %.2f |\n", all, median(whole_s));
    std::printf("| %d chunks on %d cores each, joined (the join: %.2f s) | %.2f |\n", parts, all / parts,
                median(join_s), median(parts_s));
    std::printf("| **chunks ÷ one run** | **%.3f** |\n", median(parts_s) / median(whole_s));
    end_table();

    // Seeking a data file: one frame of a recording 10 hours long, at 0
    // and a million frames in.
    {
        std::FILE* data = std::fopen((dir / "data").c_str(), "w");
        for (int i = 0; i < 1000; ++i)
            std::fputc((i * 37) & 0xFF, data);
        std::fclose(data);
    }
    std::vector<double> at_start_s, far_s;
    for (int round = 0; round < rounds; ++round) {
        for (auto [frames, times] : {std::pair{"0-0", &at_start_s}, std::pair{"1000000-1000000", &far_s}}) {
            auto t0 = clock_type::now();
            std::vector<std::string> args = {gyrel, "--headless", "--duration", "36000", "--frames", frames,
                                             "--record", "frame-%d.png", "data"};
            if (!all_succeed({start(args, dir, first, all, dir / "seek.log")}))
                give_up("a recording of one frame of a data file", dir);
            times->push_back(ms_since(t0) / 1000);
        }
    }
    begin_table("seek");
    std::printf("| one frame of a data file | s |\n|---|---|\n");
    std::printf("| frame 0 | %.3f |\n", median(at_start_s));
    std::printf("| frame 1000000 | %.3f |\n", median(far_s));
    std::printf("| far ÷ at 0 | %.3f |\n", median(far_s) / median(at_start_s));
    end_table();
    fs::remove_all(dir);
    return 0;
}
