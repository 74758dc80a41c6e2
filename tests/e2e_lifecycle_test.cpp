// Full runs of a few hundred frames in each mode: a clean close, no leak of
// the program's own allocations (the sanitizer build reports any on
// standard error and fails the exit status), and the resources released in
// order: data file, storage buffer, point array.
#include "recording.h"
#include "temp_files.h"

#include <fstream>

namespace {

TEST(e2e_lifecycle, full_run_in_each_mode_closes_cleanly_and_releases_in_order)
{
    std::string bytes(1000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 37);
    temp_file data(bytes);
    struct {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::string> releases;
    } const cases[] = {
        {"time mode", {}, {"delete_buffers", "free_points"}},
        {"file mode", {data.path}, {"fclose", "delete_buffers", "free_points"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        recording rec = record_run(c.args, 300, GYREL_RELEASE_RECORDER, 300);
        EXPECT_TRUE(expect_exit(rec.result, 0, "", ""));
#ifndef GYREL_SANITIZED
        std::vector<std::string> kinds;
        for (const std::string& e : rec.events_after_last_frame)
            kinds.push_back(e.substr(0, e.find(' ')));
        EXPECT_EQ(kinds, c.releases);
#endif
    }
}

}  // namespace
