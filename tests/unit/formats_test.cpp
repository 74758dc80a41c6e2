// SPDX-License-Identifier: MIT
// The format a name asks for, by the extension after its last slash, in
// any case; and the lists of extensions the messages give.
#include "formats.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(formats, a_name_asks_for_its_format_by_its_extension)
{
    struct {
        const char* name;
        std::optional<file_format> format;
    } const cases[] = {
        {"shot.png", file_format::png},   {"SHOT.SVG", file_format::svg},    {"a.b.Mp4", file_format::mp4},
        {"dir/x.webm", file_format::webm}, {"x.png.gif", file_format::gif}, {"x.apng", file_format::apng},
        {".png", file_format::png},        {"x.jpg", std::nullopt},          {"png", std::nullopt},
        // the extension of a directory on the way is not the file's
        {"clip.mp4/x", std::nullopt},      {"x.pngx", std::nullopt},
    };
    for (const auto& c : cases) {
        const file_format_info* f = format_for_name(c.name);
        EXPECT_EQ(f ? std::optional<file_format>(f->format) : std::nullopt, c.format) << c.name;
    }
    EXPECT_EQ(format_info(file_format::gif).highest_rate_fps, 50);
    EXPECT_EQ(extensions_of(format_kind::picture), ".png or .svg");
    EXPECT_EQ(extensions_of(format_kind::video), ".mp4, .webm, .gif or .apng");
}

}  // namespace
