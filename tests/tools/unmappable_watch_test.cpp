// The parts of icvconv's watch for characters the target lacks that need no
// module: where whole characters end, and how a character is named.
#include <gtest/gtest.h>

#include <string>

#include "unmappable_watch.h"

namespace {

using icvconv::module_pair;
using icvconv::unmappable_watch;

unmappable_watch watch_from(const char *charset) {
    return unmappable_watch(icv::converter(), 0, module_pair{charset, "JOHAP92"});
}

TEST(ModulePair, ComesFromTheModuleFileName) {
    const module_pair pair = icvconv::pair_of_module("/lib/iconv/UCS-2BE@JOHAP92.so");
    EXPECT_EQ(pair.from, "UCS-2BE");
    EXPECT_EQ(pair.to, "JOHAP92");
    EXPECT_TRUE(icvconv::watches_unmappable(pair));
    EXPECT_FALSE(icvconv::watches_unmappable(icvconv::pair_of_module("JOHAP92@UTF-8.so")));
}

struct whole_case {
    const char *charset;
    std::string bytes;
    std::size_t whole;
};

TEST(WholeCharacters, StopBeforeACharacterCutAtTheEnd) {
    const whole_case cases[] = {
        {"UTF-8", "", 0},
        {"UTF-8", "ab", 2},
        {"UTF-8", "a\xea", 1},              // lead byte of three alone
        {"UTF-8", "a\xea\xb0", 1},          // two of three
        {"UTF-8", "a\xea\xb0\x80", 4},      // whole
        {"UTF-8", "\xf0\x9f\x98", 0},       // three of four
        {"UTF-8", "\xf0\x9f\x98\x80", 4},   // whole
        {"UTF-8", "a\xc3\xa9", 3},          // whole two-byte character
        {"UTF-8", "a\x80\x80\x80\x80", 5},  // stray continuation bytes: left to the module
        {"utf-8", "a\xc3", 1},              // names in any case
        {"UCS-2BE", std::string("\x00\x41\x00", 3), 2},
        {"UCS-2BE", std::string("\x00\x41", 2), 2},
        {"JOHAP92", "\x41\x88", 2},  // no rule: all of it
    };
    for (const whole_case &c : cases) {
        EXPECT_EQ(watch_from(c.charset).whole_characters(c.bytes.data(), c.bytes.size()), c.whole)
            << c.charset << " of " << c.bytes.size() << " bytes";
    }
}

TEST(Describe, NamesTheCharacterOrItsBytes) {
    EXPECT_EQ(watch_from("UCS-2BE").describe("\x20\xac", 2), "U+20AC");
    EXPECT_EQ(watch_from("UTF-8").describe("\xe2\x82\xac", 3), "U+20AC");
    EXPECT_EQ(watch_from("UTF-8").describe("\xf0\x9f\x98\x80", 4), "U+1F600");
    EXPECT_EQ(watch_from("UTF-8").describe("\xff", 1), "the bytes \\xFF");
    EXPECT_EQ(watch_from("NO-SUCH-CHARSET").describe("\x41", 1), "the bytes \\x41");
}

}  // namespace
