// SPDX-License-Identifier: MIT
// How a message shows a name (fail.h): as it is, or, when it holds a
// control character or bytes that are no UTF-8, in C's escapes, so that
// the message stays one line and cannot act on the terminal.  What is well
// formed UTF-8 is written out here from the standard: overlong forms,
// surrogates and code points above U+10FFFF are not.
#include "fail.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(fail, names_are_shown_as_they_are_or_in_escapes)
{
    struct {
        const char* label;
        std::string name;
        std::string shown;  // what escaped() gives; quoted_name adds the quotes
    } const cases[] = {
        // as they are
        {"plain ASCII, quotes and a backslash", "a \"b\" c\\d", "a \"b\" c\\d"},
        {"two-byte UTF-8", "d\xc3\xb6n", "d\xc3\xb6n"},
        {"the last code point before the surrogates, U+D7FF", "\xed\x9f\xbf", "\xed\x9f\xbf"},
        {"a four-byte code point, U+1F600", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"the last code point, U+10FFFF", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        // control characters
        {"a newline, named", "a\nb", "a\\nb"},
        {"every named escape", "\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
        {"escape, in octal", "\033[2J", "\\033[2J"},
        {"DEL alone", "\x7f", "\\177"},
        {"a C1 control, U+0085, byte by byte", "\xc2\x85", "\\302\\205"},
        {"a backslash beside a control", "\\\t", "\\\\\\t"},
        // bytes that are no UTF-8, each in octal, the rest as it is
        {"a stray continuation byte", "a\x80", "a\\200"},
        {"a lead byte cut short", "\xe2\x82", "\\342\\202"},
        {"an overlong '/', two bytes", "\xc0\xaf", "\\300\\257"},
        {"an overlong '/', three bytes", "\xe0\x80\xaf", "\\340\\200\\257"},
        {"an overlong U+FFFF, four bytes", "\xf0\x8f\xbf\xbf", "\\360\\217\\277\\277"},
        {"the first surrogate, U+D800", "\xed\xa0\x80", "\\355\\240\\200"},
        {"the last surrogate, U+DFFF", "\xed\xbf\xbf", "\\355\\277\\277"},
        {"the first code point past U+10FFFF", "\xf4\x90\x80\x80", "\\364\\220\\200\\200"},
        {"a lead byte no code point has", "\xf8\x88\x80\x80\x80", "\\370\\210\\200\\200\\200"},
        {"good UTF-8 beside a bad byte stays", "\xc3\xb6\xff", "\xc3\xb6\\377"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(escaped(c.name), c.shown);
        EXPECT_EQ(quoted_name(c.name, '\''), "'" + c.shown + "'");
    }
}

// Within quotes, the quote character is escaped where the name is, and
// only there: a name that needs no escapes keeps its quotes as they are.
TEST(fail, the_quote_is_escaped_with_the_rest)
{
    EXPECT_EQ(quoted_name("say \"hi\""), "\"say \"hi\"\"");
    EXPECT_EQ(quoted_name("say \"hi\"\n"), "\"say \\\"hi\\\"\\n\"");
    EXPECT_EQ(quoted_name("it's\n", '\''), "'it\\'s\\n'");
    EXPECT_EQ(escaped("say \"hi\"\n"), "say \"hi\"\\n");
}

}  // namespace
