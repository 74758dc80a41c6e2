// SPDX-License-Identifier: MIT
#include "formats.h"

#include <strings.h>

// The end of the base name is compared without regard to case, and the first entry in table order
// that fits wins. The pointer is into the table, so the caller frees nothing; null means no entry
// fits.
const file_format_info* format_for_name(const std::string& name)
{
    std::size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    for (const file_format_info& f : file_formats) {
        std::string extension = f.extension;
        if (base.size() >= extension.size()
            && strcasecmp(base.c_str() + base.size() - extension.size(), extension.c_str()) == 0)
            return &f;
    }
    return nullptr;
}

// A format the table lacks gets the first entry, so the reference is valid as long as the table
// has one.
const file_format_info& format_info(file_format format)
{
    for (const file_format_info& f : file_formats)
        if (f.format == format)
            return f;
    return file_formats[0];
}

std::string extensions_of(format_kind kind)
{
    std::string list;
    // The total is counted first so that the last join can differ: three entries read "a, b or c",
    // two "a or b".
    int n = 0, total = 0;
    for (const file_format_info& f : file_formats)
        total += f.kind == kind;
    for (const file_format_info& f : file_formats) {
        if (f.kind != kind)
            continue;
        ++n;
        if (n > 1)
            list += n == total ? " or " : ", ";
        list += f.extension;
    }
    return list;
}
