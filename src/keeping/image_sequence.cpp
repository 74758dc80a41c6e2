// SPDX-License-Identifier: MIT
#include "image_sequence.h"

#include <cstdio>

bool names_a_sequence(const std::string& name)
{
    return name.find('%') != std::string::npos;
}

pattern_refusal parse_name_pattern(const std::string& name, name_pattern* pattern)
{
    constexpr int widest = 18;  // digits: any frame index fits in fewer
    name_pattern p;
    bool converted = false;
    std::size_t number_at = 0;  // where the conversion stood in name
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::string& text = converted ? p.after : p.before;
        if (name[i] != '%') {
            text += name[i];
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            text += '%';
            ++i;
            continue;
        }
        // %d, or %0 and one or two digits (a value from 1 up) and d.
        std::size_t j = i + 1;
        int width = 0;
        if (j < name.size() && name[j] == '0') {
            ++j;
            std::size_t digits = 0;
            while (j < name.size() && name[j] >= '0' && name[j] <= '9' && digits < 2) {
                width = width * 10 + (name[j] - '0');
                ++j;
                ++digits;
            }
            if (width < 1 || width > widest)
                return pattern_refusal::not_one_conversion;
        }
        if (converted || j >= name.size() || name[j] != 'd')
            return pattern_refusal::not_one_conversion;
        converted = true;
        number_at = i;
        p.width = width;
        i = j;
    }
    if (!converted)
        return pattern_refusal::not_one_conversion;
    if (name.find('/', number_at) != std::string::npos)
        return pattern_refusal::number_in_directory;
    *pattern = p;
    return pattern_refusal::none;
}

std::string sequence_name(const name_pattern& pattern, long long k)
{
    char number[32];
    std::snprintf(number, sizeof number, "%0*lld", pattern.width, k);
    return pattern.before + number + pattern.after;
}
