// SPDX-License-Identifier: MIT
// The tests' own process handling: a process already collected has no pid
// of its own any more, and waiting for it or signalling it again must touch
// no other process.  A pid of -1 given to waitpid is every child, and to
// kill(2) every process there is: a test that waited twice for a program
// that had ended once ended every process on the machine.
#include "child_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>

namespace {

TEST(child_process, a_collected_process_is_neither_waited_for_nor_signalled_again)
{
    // A sibling that has ended and waits to be collected: the first child a
    // wait for any child would take.
    gyrel_process sibling = start_gyrel(launch{.binary = "/bin/true"});
    ASSERT_GT(sibling.pid, 0);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, id_t(sibling.pid), &info, WEXITED | WNOWAIT), 0);

    gyrel_process p = start_gyrel(launch{.binary = "/bin/true"});
    ASSERT_TRUE(wait_gyrel(p, 10).exited);

    auto t0 = std::chrono::steady_clock::now();
    run_result again = wait_gyrel(p, 10);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_FALSE(again.exited);
    EXPECT_FALSE(again.timed_out);
    errno = 0;
    EXPECT_EQ(signal_gyrel(p, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(kill_gyrel(p).exited);

    // The sibling is still there for its own wait.
    run_result sibling_ended = wait_gyrel(sibling, 10);
    EXPECT_TRUE(sibling_ended.exited);
    EXPECT_EQ(sibling_ended.status, 0);
    EXPECT_FALSE(sibling_ended.timed_out);
}

}  // namespace
