// SPDX-License-Identifier: MIT
// The shell completion, run in a real bash: it offers every option the
// parser knows (its own table, command_line.h), completes an option from
// its first letters, and offers the values an option takes.
#include "command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <sys/wait.h>

namespace {

const std::string script = std::string(GYREL_SOURCE_DIR) + "/shell/gyrel.bash";

// What _gyrel offers for the words, the last being completed, one a line
// and sorted.  bash-completion loads the file with extglob on, as here.
std::set<std::string> offered(const std::string& words)
{
    std::string command = "bash --norc --noprofile -c 'shopt -s extglob; . \"$0\"; COMP_WORDS=(" + words
                        + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _gyrel; printf \"%s\\n\" \"${COMPREPLY[@]}\"' "
                        + script;
    std::set<std::string> lines;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p)
        return lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (!line.empty())
            lines.insert(line);
    }
    EXPECT_EQ(pclose(p), 0) << command;
    return lines;
}

TEST(completions, bash_offers_every_option_and_the_values_they_take)
{
    std::set<std::string> all = offered("gyrel -");
    for (const std::string& option : option_names())
        EXPECT_TRUE(all.contains(option)) << option << " is not offered";
    EXPECT_EQ(all.size(), option_names().size()) << "an option offered that the parser does not know";

    struct {
        const char* words;
        std::set<std::string> expected;
    } const cases[] = {
        {"gyrel --sn", {"--snapshot"}},
        {"gyrel --wall", {"--wallpaper"}},
        {"gyrel --layer \"\"", {"background", "bottom", "top", "overlay"}},
        // --name=value, which bash splits at the "="
        {"gyrel --layer = b", {"background", "bottom"}},
        {"gyrel --background n", {"navy", "none"}},
        {"gyrel --colour n", {"navy"}},
        // a number of the user's own: nothing to offer
        {"gyrel --max-fps \"\"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(offered(c.words), c.expected) << c.words;
}

}  // namespace
