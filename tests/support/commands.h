// SPDX-License-Identifier: MIT
// Shell command lines run from a test through popen: the exit status and
// what the command wrote, for the tools a test drives (cmake, cpack,
// dpkg-deb, man) rather than the program under test, which runs through
// start_gyrel.
//
// Needs nothing but the C library and std::filesystem.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

struct command_result {
    int status = -1;     // the exit status; -1 when it did not start or a signal ended it
    std::string output;  // standard output, and standard error when merged
};

// Runs a shell command line; a status of 127 means the command was not found.
inline command_result run_command(const std::string& command, bool merge_stderr = true)
{
    command_result r;
    std::FILE* f = popen((merge_stderr ? command + " 2>&1" : command).c_str(), "r");
    if (!f)
        return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
        r.output.append(buf.data(), n);
    int wstatus = pclose(f);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return r;
}

// p as one word of a shell command line, whatever it holds: single quotes,
// each single quote inside written as '\''.
inline std::string quoted(const std::filesystem::path& p)
{
    std::string q = "'";
    for (char ch : p.string())
        q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

inline bool have_command(const char* name) { return run_command(std::string("command -v ") + name).status == 0; }

// The string value of an XPath expression in an XML file, as xmllint's
// parser finds it; xmllint's complaint instead when the file or the
// expression is bad.  Elements are best named by local-name(), which
// needs no namespace bindings: xml_element("svg") is *[local-name()='svg'].
inline std::string xml_value(const std::filesystem::path& file, const std::string& expression)
{
    command_result r = run_command("xmllint --noout --xpath " + ::quoted("string(" + expression + ")") + " " + ::quoted(file));
    // xmllint ends the value with a newline of its own.
    if (!r.output.empty() && r.output.back() == '\n')
        r.output.pop_back();
    return r.output;
}

inline std::string xml_element(const std::string& name) { return "*[local-name()='" + name + "']"; }
